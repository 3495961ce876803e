// The Fusion REST tools through the real program's MCP server against the local pod stand-in: the SDK
// client reads a collection, a write is refused until the person switches POST on in the edit dialog
// (with its confirmation), then the same call creates the row; a setup task's export lands as a ZIP
// archive that libzip opens.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { connectedClient } from "../../mcp-clients/clients.mjs";
import { connectionInput, ok, startFakeOracle } from "./support.mjs";
import { PREFIX } from "./ui_workbench.mjs";

const NICKNAME = "REST pod";
const PARTIES = "/fscmRestApi/resources/11.13.18.05/HZ_PARTIES";
const NEW_PARTY = { PARTY_ID: 990001, PARTY_NAME: "Made by an assistant", PARTY_TYPE: "ORGANIZATION" };

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function mcpRestChecks({ check, driver, invoke, expectEqual, fakeBinary, dataDir }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  const exports = mkdtempSync(join(tmpdir(), "qv-rest-exports-"));
  let fake = null;
  let client = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "mcp-rest.db" });
    const pod = await ok(invoke, "create_connection", {
      input: connectionInput({ nickname: NICKNAME, baseUrl: fake.url, mcpRest: true }),
    });
    // Made by command, not in the page: tell the page's list, as a change made elsewhere does.
    await ok(invoke, "__test_emit", { name: "connections://changed", payload: pod.id });
    await ok(invoke, "report_connection_status", { connectionId: pod.id, status: "connected" });
    await ok(invoke, "mcp_set_port", { port: await freePort() });
    const { url, token } = await ok(invoke, "mcp_set_enabled", { enabled: true });
    client = await connectedClient({ base: url, token });
    const tool = async (name, args) => {
      const result = await client.callTool({ name, arguments: args });
      return { isError: result.isError === true, ...result.structuredContent };
    };
    const partyNames = async () => {
      const read = await tool("fusion_rest_get", { connection: NICKNAME, path: PARTIES, query: { limit: 500 } });
      expectEqual([read.isError, read.status], [false, 200], `the read (${read.message ?? ""})`);
      return read.body.items.map((p) => p.PARTY_NAME);
    };

    await check("an assistant reads a collection with fusion_rest_get", async () => {
      const read = await tool("fusion_rest_get", { connection: NICKNAME, path: PARTIES, query: { limit: 2 } });
      expectEqual([read.isError, read.status, read.truncated, read.contentType],
        [false, 200, false, "application/vnd.oracle.adf.resourcecollection+json"], `the answer (${read.message ?? ""})`);
      expectEqual([read.body.count, read.body.hasMore, read.body.items.length], [2, true, 2], "the page of parties");
    });

    await check("a POST is refused until the person allows it in the edit dialog; then it creates the row", async () => {
      const call = { connection: NICKNAME, path: PARTIES, body: NEW_PARTY };
      const refused = await tool("fusion_rest_post", call);
      expectEqual([refused.isError, refused.error], [true, "write_not_enabled"], "the write before it is allowed");
      expectEqual((await partyNames()).includes(NEW_PARTY.PARTY_NAME), false, "no row created");

      await inPage(`const edit = await qv.waitFor("the Edit button", () =>
          document.querySelector('button[aria-label="Edit ' + args[0] + '"]'));
        edit.click();
        const dialog = await qv.waitFor("the edit dialog", () => document.querySelector("[role=dialog]"));
        [...dialog.querySelectorAll("nav button")].find((b) => qv.text(b) === "Instance").click();
        const post = await qv.waitFor("the POST switch", () => dialog.querySelector('button[aria-label="Allow POST"]'));
        post.click();
        const confirm = await qv.waitFor("the confirmation", () => document.querySelector("[role=alertdialog]"));
        [...confirm.querySelectorAll("button")].find((b) => qv.text(b) === "OK, allow POST").click();
        await qv.waitFor("POST allowed", () => post.getAttribute("aria-pressed") === "true");
        [...dialog.querySelectorAll("button")].find((b) => qv.text(b) === "Save").click();
        await qv.waitFor("the dialog to close", () => !document.querySelector("[role=dialog]"));`, NICKNAME);
      const saved = (await ok(invoke, "list_connections", {})).connections.find((c) => c.id === pod.id);
      expectEqual(saved.restWrites, { post: true, patch: false, put: false, delete: false }, "the stored switches");

      // Switching a write on changes no sign-in: the connection stays confirmed.
      const created = await tool("fusion_rest_post", call);
      expectEqual([created.isError, created.status, created.body], [false, 201, NEW_PARTY], `the created row (${created.message ?? ""})`);
      expectEqual((await partyNames()).includes(NEW_PARTY.PARTY_NAME), true, "the row in the collection");
    });

    await check("fusion_setup_export writes the task's archive, which libzip opens", async () => {
      const target = join(exports, "DEV1", "payment_terms.zip");
      const exported = await tool("fusion_setup_export", {
        connection: NICKNAME, task_code: "AP_MANAGE_PAYMENT_TERMS", save_to: target, wait_seconds: 60,
      });
      expectEqual([exported.isError, exported.file, exported.status, exported.processId, exported.taskName],
        [false, target, "COMPLETED", "777", "Manage Payment Terms"], `the answer (${exported.message ?? ""})`);
      expectEqual(statSync(target).size, exported.sizeBytes, "the file's size");
      const members = execFileSync(fakeBinary, ["--list-zip", target]).toString();
      expectEqual(members, "ASM_SETUP_CSV_METADATA.xml\t11\nAP_PAYMENT_TERMS.csv\t40\n", "the archive's members");
    });
  } finally {
    await client?.close().catch(() => {});
    await invoke("mcp_set_enabled", { enabled: false }).catch(() => {});
    fake?.stop();
    rmSync(exports, { recursive: true, force: true });
  }
}
