// execute_sql through the real program against the stand-in's report service (a Fusion pod): the first
// page of 20, further pages with offset and pageSize until a short page, binds, an SQL error, and a
// single sign-on connection without a token.
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

const fusionInput = (url, extra) => connectionInput({ nickname: "Local pod", baseUrl: url, ...extra });

const FORTY_FIVE =
  "with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < 45) select x as n from c";

export async function fusionChecks({ check, invoke, expectEqual, fakeBinary, dataDir }) {
  let fake = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir);
    await check("execute_sql pages through a result on a Fusion pod", async () => {
      const pod = await ok(invoke, "create_connection", { input: fusionInput(fake.url) });

      const first = await ok(invoke, "execute_sql", { sql: FORTY_FIVE, params: [], connectionId: pod.id });
      expectEqual([first.columns, first.rowCount, first.maxRows], [["N"], 20, 20], "first page");
      expectEqual(first.columnMeta[0].typeLabel, "NUMBER", "column type");
      const rows = [...first.rows];
      let page = first;
      while (page.rowCount >= page.maxRows) {
        page = await ok(invoke, "execute_sql", {
          sql: FORTY_FIVE, params: [], connectionId: pod.id, offset: rows.length, pageSize: page.maxRows,
        });
        rows.push(...page.rows);
      }
      expectEqual(rows.map((r) => r.N), Array.from({ length: 45 }, (_, i) => String(i + 1)), "all rows, in order");

      const bound = await ok(invoke, "execute_sql", {
        sql: "select :name as greeting, :n + 1 as next, :d as day, :e as eve, length(:long) as len from dual",
        params: [
          { name: "name", value: "hello", paramType: "STRING", format: null },
          { name: ":n", value: "41", paramType: "NUMBER", format: null },
          { name: "d", value: "2024-01-31", paramType: "DATE", format: "YYYY-MM-DD" },
          // Without a format a date reads by the session's default, DD-MON-RR.
          { name: "e", value: "30-JAN-24", paramType: "DATE", format: null },
          // Past 4000 bytes a value still binds whole.
          { name: "long", value: "x".repeat(5000), paramType: "STRING", format: null },
        ],
        connectionId: pod.id,
      });
      expectEqual(bound.rows, [{ GREETING: "hello", NEXT: "42", DAY: "2024-01-31", EVE: "2024-01-30", LEN: "5000" }],
        "bind parameters");

      const refused = await invoke("execute_sql", { sql: "select * from no_such_table", params: [], connectionId: pod.id });
      if (refused.ok || !String(refused.error).includes("ORA-00942")) {
        throw new Error(`an SQL error should carry its ORA- text: ${JSON.stringify(refused)}`);
      }
    });

    await check("a single sign-on pod without a token is refused before anything is sent", async () => {
      const sso = await ok(invoke, "create_connection", {
        input: fusionInput(fake.url, { nickname: "SSO pod", authType: "sso", password: "" }),
      });
      const reply = await invoke("execute_sql", { sql: "select 1 from dual", params: [], connectionId: sso.id });
      expectEqual(reply.ok ? null : reply.error,
        "This connection uses SSO but hasn't logged in yet \u2014 click Login in Connections.", "refusal");
    });
  } finally {
    fake?.stop();
  }
}
