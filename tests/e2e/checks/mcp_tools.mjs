// Assistants' tool calls against the real program: a Fusion connection exposed for the data role, its
// catalog loaded from the stand-in, asked through both generations of the official SDK clients. Before
// the page reports the connection as connected every call is refused as not confirmed; after the person
// clicks it in the window, the catalog tools answer.
import { createServer } from "node:net";
import { PREFIX } from "./ui_workbench.mjs";
import { connectionInput, ok, startFakeOracle } from "./support.mjs";
import { callToolInBothEras } from "../../mcp-clients/clients.mjs";

const NICKNAME = "MCP pod";
const INVOICE_COLUMNS = [
  "INVOICE_ID", "INVOICE_NUM", "VENDOR_ID", "VENDOR_SITE_ID", "INVOICE_DATE", "INVOICE_AMOUNT", "AMOUNT_PAID",
  "INVOICE_CURRENCY_CODE", "INVOICE_TYPE_LOOKUP_CODE", "PAYMENT_STATUS_FLAG", "DESCRIPTION", "ORG_ID", "GL_DATE",
  "CREATION_DATE",
];

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function mcpToolChecks({ check, driver, invoke, expectEqual, until, fakeBinary, dataDir }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  let fake = null;
  let server = null;
  const calls = { search: ["search_tables", { connection: NICKNAME, query: "ap_inv" }],
    describe: ["describe_table", { connection: NICKNAME.toLowerCase(), table: " ap_invoices_all " }] };
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "mcp_tools.db" });
    await ok(invoke, "create_connection", {
      input: connectionInput({ nickname: NICKNAME, baseUrl: fake.url, mcpData: true }),
    });
    const pod = (await ok(invoke, "list_connections", {})).connections.find((c) => c.nickname === NICKNAME);
    // Made by command, not in the page: tell the page's list, as a change made elsewhere does.
    await ok(invoke, "__test_emit", { name: "connections://changed", payload: pod.id });
    await ok(invoke, "load_metadata", { connectionId: pod.id });
    const port = await freePort();
    await ok(invoke, "mcp_set_port", { port });
    await ok(invoke, "mcp_set_enabled", { enabled: true });
    const { token } = await ok(invoke, "mcp_status", {});
    server = { base: `http://127.0.0.1:${port}`, token };

    await check("before the page reports the connection connected, both client generations are refused", async () => {
      for (const [name, args] of Object.values(calls)) {
        for (const result of await callToolInBothEras(server, name, args)) {
          expectEqual([result.isError, result.structuredContent?.error, result.structuredContent?.message],
            [true, "not_confirmed", `connection ${NICKNAME} has status unknown; only \`connected\` connections accept calls`],
            `${name} before the confirmation`);
          expectEqual(JSON.parse(result.content[0].text), result.structuredContent, `${name}: the text is the object`);
        }
      }
    });

    await check("once the connection is clicked in the window, search_tables and describe_table answer", async () => {
      const row = await inPage(`const row = await qv.waitFor("the connection's row", () =>
          [...document.querySelectorAll("button[aria-pressed]")].find((x) => qv.text(x.querySelector("span") ?? x) === args[0]));
        row.click();
        return await qv.waitFor("the row to show connected", () =>
          row.querySelector("[role=img]")?.getAttribute("aria-label") === "Connected" && "Connected");`, NICKNAME);
      expectEqual(row, "Connected", "the row");
      const host = new URL(fake.url).host;
      for (const result of await until("the search to pass the gate", async () => {
        const results = await callToolInBothEras(server, ...calls.search);
        return results.every((r) => !r.isError) && results;
      })) {
        const { catalog, tables } = result.structuredContent;
        expectEqual([catalog.connection, catalog.host, catalog.instance, catalog.table_count],
          [NICKNAME, host, `fusion:${host}`, 5], "the catalog facts");
        expectEqual(tables.map((t) => t.name), ["AP_INVOICES_ALL"], "the tables found");
      }
      for (const result of await callToolInBothEras(server, ...calls.describe)) {
        expectEqual(result.isError, false, "describe_table answered");
        const { table, columns } = result.structuredContent;
        expectEqual(table, "AP_INVOICES_ALL", "the table as looked up");
        expectEqual(columns.map((c) => c.name), INVOICE_COLUMNS, "the columns");
        expectEqual(columns[0], { description: "", name: "INVOICE_ID", position: 1, type: "NUMBER" }, "a column");
      }
    });
  } finally {
    fake?.stop();
    await invoke("mcp_set_enabled", { enabled: false });
  }
}
