// export_query through the real program against the local ORDS stand-in, as the export dialog sends
// it: 12,000 rows to CSV and to XLSX, progress events one per page and in order, and both files read
// back equal to the statement's rows, numbers beyond 2^53 exact in the CSV and, with more than 15
// significant digits, text in the workbook.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { connectionInput, ok, startFakeOracle, tool } from "./support.mjs";

const ROWS = 12000;
const BIG = 9007199254740993n; // 2^53 + 1: a double cannot hold it
const SQL =
  `with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < ${ROWS}) ` +
  `select x as n, x + ${BIG} as big, 'row ' || x as label from c order by 1`;

// The statement's rows, as text.
const expected = Array.from({ length: ROWS }, (_, i) => [String(i + 1), String(BIG + BigInt(i + 1)), `row ${i + 1}`]);

// Reads a workbook with openpyxl (Debian's python3-openpyxl): the first sheet's cells as [type, value]
// with every value as text, so that no number passes through a JavaScript double.
const READ_XLSX = `
import json, sys
from openpyxl import load_workbook
sheet = load_workbook(sys.argv[1], read_only=True).worksheets[0]
print(json.dumps([[None if c.value is None else [c.data_type, repr(c.value) if isinstance(c.value, float) else str(c.value)]
                   for c in row] for row in sheet.iter_rows()]))
`;

export async function exportChecks({ check, invoke, driver, expectEqual, fakeBinary, dataDir }) {
  let fake = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "export.db" });
    const atp = await ok(invoke, "create_connection", {
      input: connectionInput({ nickname: "Export ORDS", baseUrl: fake.url, atpSchema: "admin", kind: "atp" }),
    });
    const events = () => driver.inPage(`return window.__QV_TEST__.events.filter((e) => e.name === "export://progress")
      .map((e) => typeof e.payload === "string" ? JSON.parse(e.payload) : e.payload);`);
    const exportTo = async (format) => {
      const before = (await events()).length;
      const path = join(dataDir, `rows.${format}`);
      const request = { sql: SQL, params: [], path, format, maxRows: 200000, connectionId: atp.id };
      if (format === "csv") request.delimiter = ",";
      const result = await ok(invoke, "export_query", { request });
      expectEqual(result, { rows: ROWS, pages: 2, path, cancelled: false, capped: false }, `${format} result`);
      expectEqual((await events()).slice(before), [{ rows: 5000, pages: 1 }, { rows: ROWS, pages: 2 }], `${format} progress`);
      return path;
    };

    await check("export_query writes every row to CSV with progress per page", async () => {
      const text = readFileSync(await exportTo("csv"), "utf8");
      if (!text.startsWith("\ufeff")) throw new Error("no byte-order mark");
      const lines = text.slice(1).split("\n");
      expectEqual(lines.at(-1), "", "the last record ends with LF");
      expectEqual(lines[0], "n,big,label", "header");
      expectEqual(lines.slice(1, -1), expected.map((r) => r.join(",")), "rows");
    });

    await check("export_query writes every row to XLSX, long numbers as text", async () => {
      const path = await exportTo("xlsx");
      const sheet = JSON.parse(tool("/usr/bin/python3", ["-c", READ_XLSX, path], { maxBuffer: 64 << 20 }));
      expectEqual(sheet[0], [["s", "n"], ["s", "big"], ["s", "label"]], "header");
      expectEqual(sheet.length, ROWS + 1, "rows");
      // A number of more than 15 significant digits is its exact text; one of fewer (2^53 + 7 = ...741000
      // has 13) is a number cell, exact as well.
      const significant = (digits) => digits.replace(/0+$/u, "").length;
      const want = expected.map(([n, big, label]) => [["n", n], [significant(big) > 15 ? "s" : "n", big], ["s", label]]);
      const at = want.findIndex((row, i) => JSON.stringify(row) !== JSON.stringify(sheet[i + 1]));
      if (at >= 0) throw new Error(`row ${at + 1}: expected ${JSON.stringify(want[at])}, got ${JSON.stringify(sheet[at + 1])}`);
    });
  } finally {
    fake?.stop();
  }
}
