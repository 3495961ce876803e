// run_sql and fetch_rows through the real program's MCP server against the local pod stand-in: the page
// reports the connection connected, an SDK client pages through a 450-row query with binds, the window
// receives one activity pair per page, a bypass attempt or a call that could act outside the database is
// refused before anything reaches the pod, and everyday reads named like those calls reach it.
import { createServer } from "node:net";
import { connectedClient } from "../../mcp-clients/clients.mjs";
import { EVERYDAY_READS, OUTSIDE_CALLS } from "./outside_calls.mjs";
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

const QUERY =
  "with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < 450)\n" +
  "select x as n, :tag as tag from c";
const BYPASS = "select q'[it's]' from dual; delete from t where 'x' = 'x'";

// The stand-in's statements and requests, from its control route.
async function standInLog(fake) {
  return (await fetch(`${fake.control}/log`)).json();
}

const structured = (result) => JSON.parse(result.content[0].text);

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function mcpSqlChecks({ check, driver, invoke, expectEqual, until, fakeBinary, dataDir }) {
  let fake = null;
  let client = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "mcp-sql.db", control: true });
    await check("an assistant pages through a query on a Fusion pod with run_sql and fetch_rows", async () => {
      const pod = await ok(invoke, "create_connection", {
        input: connectionInput({ nickname: "Assistant pod", baseUrl: fake.url, mcpData: true }),
      });
      // What the page sends once it has seen the connection work.
      await ok(invoke, "report_connection_status", { connectionId: pod.id, status: "connected" });
      await ok(invoke, "mcp_set_port", { port: await freePort() });
      const running = await ok(invoke, "mcp_set_enabled", { enabled: true });
      expectEqual(running.running, true, "the server runs");
      const { token, url } = (await invoke("mcp_status", {})).value;
      client = await connectedClient({ base: url, token });

      const pages = [];
      let page = await client.callTool({
        name: "run_sql", arguments: { connection: "assistant POD", sql: QUERY, binds: { tag: "from the assistant" } },
      });
      pages.push(page);
      while (structured(page).has_more) {
        page = await client.callTool({ name: "fetch_rows", arguments: { cursor: structured(page).cursor } });
        pages.push(page);
      }
      const answers = pages.map(structured);
      expectEqual(pages.map((p) => p.isError), [false, false, false], "no page refused");
      expectEqual(answers.map((a) => [a.offset, a.row_count, a.has_more]),
        [[0, 200, true], [200, 200, true], [400, 50, false]], "pages");
      expectEqual(answers[1].cursor, answers[0].cursor, "one cursor");
      expectEqual(answers[2].cursor, null, "no cursor after the last page");
      expectEqual(answers.flatMap((a) => a.rows.map((r) => r.N)),
        Array.from({ length: 450 }, (_, i) => String(i + 1)), "every row once, in order");
      expectEqual([...new Set(answers.flatMap((a) => a.rows.map((r) => r.TAG)))], ["from the assistant"],
        "the bind on every page");
      expectEqual(pages[0].structuredContent, answers[0], "structuredContent is the text's answer");
      const gone = await client.callTool({ name: "fetch_rows", arguments: { cursor: answers[0].cursor } });
      expectEqual([gone.isError, structured(gone).error], [true, "unknown_cursor"], "the ended cursor");

      const events = await until("three activity pairs", () =>
        driver.inPage(`const e = window.__QV_TEST__.events.filter((x) => x.name === "mcp://activity")
            .map((x) => typeof x.payload === "string" ? JSON.parse(x.payload) : x.payload);
          return e.length >= 6 && e;`));
      expectEqual(events.map((e) => [e.tool, e.phase, e.rows ?? null, e.connection]), [
        ["run_sql", "started", null, "Assistant pod"], ["run_sql", "finished", 201, "Assistant pod"],
        ["fetch_rows", "started", null, "Assistant pod"], ["fetch_rows", "finished", 201, "Assistant pod"],
        ["fetch_rows", "started", null, "Assistant pod"], ["fetch_rows", "finished", 50, "Assistant pod"],
      ], "events");
      for (let i = 0; i < 6; i += 2) expectEqual(events[i].id, events[i + 1].id, `pair ${i / 2} shares its id`);
    });

    await check("a statement that hides a second one is refused and never reaches the pod", async () => {
      const before = (await standInLog(fake)).statements.length;
      const refused = await client.callTool({ name: "run_sql", arguments: { connection: "Assistant pod", sql: BYPASS } });
      expectEqual([refused.isError, structured(refused).error], [true, "not_read_only"], "refusal");
      const { statements } = await standInLog(fake);
      expectEqual(statements.length, before, "statements at the stand-in");
      expectEqual(statements.filter((s) => /delete/i.test(s)), [], "no delete ever sent");
    });

    await check("calls that could act outside the database are refused, naming what was found, and never reach the pod", async () => {
      const before = await standInLog(fake);
      for (const [sql, message] of OUTSIDE_CALLS) {
        const refused = await client.callTool({ name: "run_sql", arguments: { connection: "Assistant pod", sql } });
        expectEqual([refused.isError, structured(refused).error, structured(refused).message],
          [true, "not_read_only", message], sql);
      }
      const after = await standInLog(fake);
      expectEqual([after.requests.length, after.statements.length], [before.requests.length, before.statements.length],
        "requests and statements at the stand-in");
    });

    await check("everyday reads named like what the gate refuses pass it and reach the pod", async () => {
      for (const sql of EVERYDAY_READS) {
        const before = (await standInLog(fake)).requests.length;
        const result = await client.callTool({ name: "run_sql", arguments: { connection: "Assistant pod", sql } });
        expectEqual(result.isError && structured(result).error === "not_read_only", false, `${sql} passes the gate`);
        expectEqual((await standInLog(fake)).requests.length > before, true, `${sql} reaches the stand-in`);
      }
    });
  } finally {
    await client?.close().catch(() => {});
    await invoke("mcp_set_enabled", { enabled: false }).catch(() => {});
    fake?.stop();
  }
}
