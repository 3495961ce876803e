// execute_sql through the real program against the local ORDS stand-in: the first page of 20, then
// further pages with offset and pageSize until a short page.
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

const FORTY_FIVE =
  "with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < 45) select x as n from c";

export async function queryChecks({ check, invoke, expectEqual, fakeBinary, dataDir }) {
  let fake = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir);
    await check("execute_sql pages through a result on an Autonomous Database", async () => {
      const atp = await ok(invoke, "create_connection", {
        input: connectionInput({ nickname: "Local ORDS", baseUrl: fake.url, atpSchema: "admin", kind: "atp" }),
      });
      expectEqual(await ok(invoke, "check_atp_connection", { connectionId: atp.id }), null, "connection check");

      const first = await ok(invoke, "execute_sql", { sql: FORTY_FIVE, params: [], connectionId: atp.id });
      // ORDS names columns by their JSON names.
      expectEqual([first.columns, first.rowCount, first.maxRows], [["n"], 20, 20], "first page");
      const rows = [...first.rows];
      let page = first;
      while (page.rowCount >= page.maxRows) {
        page = await ok(invoke, "execute_sql", {
          sql: FORTY_FIVE, params: [], connectionId: atp.id, offset: rows.length, pageSize: page.maxRows,
        });
        rows.push(...page.rows);
      }
      expectEqual(rows.map((r) => r.n), Array.from({ length: 45 }, (_, i) => String(i + 1)), "all rows, in order");

      const bound = await ok(invoke, "execute_sql", {
        sql: "select :name as greeting, :n + 1 as next from dual",
        params: [
          { name: "name", value: "hello", paramType: "STRING", format: null },
          { name: "n", value: "41", paramType: "NUMBER", format: null },
        ],
        connectionId: atp.id,
      });
      expectEqual(bound.rows, [{ greeting: "hello", next: "42" }], "bind parameters");

      const refused = await invoke("execute_sql", { sql: "select * from no_such_table", params: [], connectionId: atp.id });
      if (refused.ok || !String(refused.error).includes("ORA-00942")) {
        throw new Error(`an SQL error should carry its ORA- text: ${JSON.stringify(refused)}`);
      }
    });
  } finally {
    fake?.stop();
  }
}
