// The Autonomous Database tools through the real program's MCP server against the local ORDS stand-in:
// the wizard creates a connection that assistants may use and the page confirms it, then an SDK client
// runs read-only SQL inside a read-only transaction (a NUMBER stays a number with all 19 digits), is
// refused calls that could act outside the database while everyday reads named like them pass, finds and
// describes a table, and reads a page of an invalid package body with its compile errors.
import { connectedClient } from "../../mcp-clients/clients.mjs";
import { freePort } from "../webdriver.mjs";
import { EVERYDAY_READS, OUTSIDE_CALLS } from "./outside_calls.mjs";
import { ok, startFakeOracle } from "./support.mjs";
import { PREFIX, atpServerFields } from "./ui_workbench.mjs";

const NAME = "Assistant database";
const BIGGEST = "9223372036854775807"; // beyond a double's exact integers: a parsed JS number loses digits

export async function mcpAtpChecks({ check, driver, invoke, expectEqual, until, fakeBinary, dataDir }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  let fake = null;
  const statements = async () => (await (await fetch(`${fake.control}/log`)).json()).statements;
  let client = null;
  let id = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "mcp-atp.db", control: true });
    // The answer as the client got it: its text (where the exact digits are) and its structured copy.
    const call = async (name, args) => {
      const result = await client.callTool({ name, arguments: args });
      return { isError: result.isError === true, ...result.structuredContent, text: result.content[0].text };
    };

    await check("the page confirms an Autonomous Database connection that assistants may use", async () => {
      await inPage(`await qv.createAtpConnection(args[0], args[1], args[2]);`, atpServerFields(NAME, fake.url), NAME,
        ["Use as Autonomous DB MCP"]);
      expectEqual(await inPage(`return await qv.connectionRow(args[0]);`, NAME), { glyph: "Connected", active: "true" },
        "the row");
      const saved = (await ok(invoke, "list_connections", {})).connections.find((c) => c.nickname === NAME);
      id = saved.id;
      expectEqual([saved.kind, saved.mcpAtp, saved.atpSchema], ["atp", true, "admin"], "the stored connection");
      // The page's check went through the ORDS client to the stand-in.
      if (!(await statements()).some((s) => /^select 1 from dual;?$/i.test(s.trim())))
        throw new Error(`no connection check among ${JSON.stringify(await statements())}`);
      await ok(invoke, "mcp_set_port", { port: await freePort() });
      const { url, token } = await ok(invoke, "mcp_set_enabled", { enabled: true });
      client = await connectedClient({ base: url, token });
      await until("the server to see it connected", async () =>
        (await call("list_connections", {})).connections?.find((c) => c.name === NAME)?.status === "connected");
    });

    await check("atp_run_sql answers a NUMBER as a number with all 19 digits; the window sees the statement", async () => {
      const before = (await statements()).length;
      const run = await call("atp_run_sql", { connection: NAME, sql: "select biggest from number_limits" });
      expectEqual([run.isError, run.schema, run.has_more, run.row_count], [false, "admin", false, 1], `the answer (${run.text})`);
      // Compared on the text: the structured copy went through JSON.parse.
      if (!run.text.includes(`"biggest":${BIGGEST}`)) throw new Error(`the number's text in ${run.text}`);
      expectEqual(typeof run.rows[0].biggest, "number", "the value's JSON kind");
      // One statement, inside a read-only transaction of its own.
      const sent = (await statements()).slice(before);
      expectEqual(sent.length, 3, `three statements at the stand-in (${JSON.stringify(sent)})`);
      expectEqual([sent[0], sent[2]], ["set transaction read only;", "rollback;"], "the transaction around it");
      if (!/select biggest from number_limits/i.test(sent[1])) throw new Error(`the statement sent: ${sent[1]}`);

      const events = await until("the activity pair", () =>
        driver.inPage(`const e = window.__QV_TEST__.events.filter((x) => x.name === "mcp://activity")
            .map((x) => typeof x.payload === "string" ? JSON.parse(x.payload) : x.payload)
            .filter((x) => x.tool === "atp_run_sql");
          return e.length >= 2 && e;`));
      expectEqual(events.map((e) => [e.phase, e.connection, e.rows ?? null, e.error ?? null]),
        [["started", NAME, null, null], ["finished", NAME, 1, null]], "events");
      expectEqual(events[0].id, events[1].id, "the pair shares its id");
    });

    await check("atp_run_sql refuses calls that could act outside the database; nothing reaches the stand-in", async () => {
      const log = async () => (await fetch(`${fake.control}/log`)).json();
      const before = await log();
      for (const [sql, message] of OUTSIDE_CALLS) {
        const refused = await call("atp_run_sql", { connection: NAME, sql });
        expectEqual([refused.isError, refused.error, refused.message], [true, "not_read_only", message], sql);
      }
      const after = await log();
      expectEqual([after.requests.length, after.statements.length], [before.requests.length, before.statements.length],
        "requests and statements at the stand-in");
    });

    await check("atp_run_sql passes everyday reads named like what the gate refuses; they reach the stand-in", async () => {
      for (const sql of EVERYDAY_READS) {
        const before = (await statements()).length;
        const run = await call("atp_run_sql", { connection: NAME, sql });
        expectEqual(run.isError && run.error === "not_read_only", false, `${sql} passes the gate (${run.text})`);
        expectEqual((await statements()).length > before, true, `${sql} reaches the stand-in`);
      }
    });

    await check("atp_search_tables finds a table and atp_describe_table lists its columns", async () => {
      const found = await call("atp_search_tables", { connection: NAME, pattern: "ap_inv%" });
      expectEqual([found.isError, found.owner, found.count, found.tables],
        [false, "ADMIN", 1, [{ owner: "ADMIN", table_name: "AP_INVOICES_ALL", num_rows: null }]], `the search (${found.text})`);
      const described = await call("atp_describe_table", { connection: NAME, table: "ap_invoices_all" });
      expectEqual([described.isError, described.table], [false, "ADMIN.AP_INVOICES_ALL"], `the description (${described.text})`);
      expectEqual(described.columns.slice(0, 2), [
        { column_name: "INVOICE_ID", data_type: "NUMBER", data_length: 22, nullable: "N" },
        { column_name: "INVOICE_NUM", data_type: "VARCHAR2", data_length: 50, nullable: "Y" },
      ], "the first columns in their order");
    });

    await check("atp_get_source reads a page of an invalid package body with its compile errors", async () => {
      const page = await call("atp_get_source", { connection: NAME, name: "billing_pkg", type: "package body" });
      expectEqual([page.isError, page.object, page.type, page.status], [false, "ADMIN.BILLING_PKG", "PACKAGE BODY", "INVALID"],
        `the answer (${page.text})`);
      expectEqual([page.from_line, page.last_line, page.next_line], [1, 500, 501], "the page's lines");
      const lines = page.source.split("\n");
      expectEqual([lines.length, lines[0], lines[499], lines[500]], [501, "body line 1", "body line 500", ""], "the source");
      expectEqual([page.error_count, page.errors], [2, [
        { line: 42, position: 9, attribute: "ERROR", text: "PLS-00201: identifier 'AP_TERMS' must be declared" },
        { line: 42, position: 3, attribute: "ERROR", text: "PL/SQL: Statement ignored" },
      ]], "the errors");
    });
  } finally {
    await client?.close().catch(() => {});
    await invoke("mcp_set_enabled", { enabled: false }).catch(() => {});
    if (id) await invoke("delete_connection", { id }).catch(() => {});
    fake?.stop();
  }
}
