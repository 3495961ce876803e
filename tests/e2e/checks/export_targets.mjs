// export_query through the real program, where what is already at the chosen path matters: a CSV run
// that fails before its first row leaves the file there whole, one that fails after rows keeps the rows
// written, and a FIFO at the path is refused at once for both formats, leaving the one export slot free.
import { execFileSync } from "node:child_process";
import { closeSync, constants, mkdtempSync, openSync, readFileSync, readSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

// The first `n` whole numbers as column N.
const numbers = (n) =>
  `with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < ${n}) select x as n from c order by 1`;

export async function exportTargetChecks({ check, invoke, expectEqual, fakeBinary, dataDir }) {
  let fake = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "export-targets.db" });
    const atp = await ok(invoke, "create_connection", {
      input: connectionInput({ nickname: "Export targets", baseUrl: fake.url, atpSchema: "admin", kind: "atp" }),
    });
    const folder = mkdtempSync(join(dataDir, "exports-"));
    const exportTo = (path, format, sql) =>
      invoke("export_query", {
        request: { sql, params: [], path, format, maxRows: 200000, connectionId: atp.id, ...(format === "csv" ? { delimiter: "," } : {}) },
      });
    const failsWith = (reply, opening, what) => {
      if (reply.ok || !reply.error.startsWith(opening)) throw new Error(`${what}: expected "${opening}…", got ${JSON.stringify(reply)}`);
    };

    await check("a CSV export that fails before its first row leaves the file at its path whole", async () => {
      const path = join(folder, "weekly.csv");
      writeFileSync(path, "last week's report\n");
      failsWith(await exportTo(path, "csv", "select * from no_such_table"), "Export failed after 0 rows: ", "the reply");
      expectEqual(readFileSync(path, "utf8"), "last week's report\n", "the file");
      expectEqual(readdirSync(folder), ["weekly.csv"], "the folder's files");
    });

    await check("a CSV export that fails after rows keeps the rows written", async () => {
      const path = join(folder, "partial.csv");
      writeFileSync(path, "older\n");
      // The first page holds rows 1 to 5,000 (and looks one row ahead); the second fails on row 5,002,
      // whose integer overflows. No ordering: the rows come in order, and only the rows a page returns
      // are worked out.
      const sql =
        `with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < 6000) ` +
        `select x as n, case when x > 5001 then abs(-9223372036854775807 - 1) else x end as v from c`;
      failsWith(await exportTo(path, "csv", sql), "Export failed after 5000 rows: ", "the reply");
      const lines = readFileSync(path, "utf8").split("\n");
      expectEqual(lines[0], "\ufeffn,v", "the header");
      expectEqual(lines.length, 5002, "the header, 5,000 rows and the last line end");
      expectEqual(lines[5000], "5000,5000", "the last row written");
    });

    await check("an export to a FIFO is refused at once, and the next export runs", async () => {
      const fifo = join(folder, "pipe");
      execFileSync("mkfifo", [fifo]);
      // A reader, so that an export that opened the FIFO would write into it rather than wait for ever.
      const reader = openSync(fifo, constants.O_RDONLY | constants.O_NONBLOCK);
      try {
        for (const format of ["csv", "xlsx"]) {
          const reply = await exportTo(fifo, format, numbers(10));
          expectEqual(reply, { ok: false, error: `Can't create ${fifo}: it is a named pipe, not a regular file` }, format);
        }
        let written = 0;
        try {
          written = readSync(reader, Buffer.alloc(16));
        } catch (e) {
          if (e.code !== "EAGAIN") throw e;
        }
        expectEqual(written, 0, "bytes written into the FIFO");
      } finally {
        closeSync(reader);
      }
      const path = join(folder, "after.xlsx");
      const result = await ok(invoke, "export_query", {
        request: { sql: numbers(3), params: [], path, format: "xlsx", maxRows: 10, connectionId: atp.id },
      });
      expectEqual(result, { rows: 3, pages: 1, path, cancelled: false, capped: false }, "the next export");
    });
  } finally {
    fake?.stop();
  }
}
