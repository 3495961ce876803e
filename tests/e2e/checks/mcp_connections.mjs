// The connection tools through the real program: an assistant (the official SDK client) creates a
// connection to the local stand-in, which the panel lists unchecked and the server refuses until the
// person clicks it; an assistant's update makes the panel show it unchecked again, and its delete takes
// it out of the panel. No password reaches the program's log.
import { readFileSync } from "node:fs";
import { startMcpSession } from "./mcp_session.mjs";
import { ok, startFakeOracle } from "./support.mjs";
import { PREFIX } from "./ui_workbench.mjs";

const NAME = "Pod an assistant made";
const NEW_PASSWORD = "N3w-Assistant-Secret";
const ONE_ROW = "select 1 as one from dual";

export async function mcpConnectionChecks({ check, driver, invoke, expectEqual, until, fakeBinary, dataDir, logPath }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  // The glyph's label of the panel's row, or null when the panel has no such row.
  const rowGlyph = () => inPage(`const b = [...document.querySelectorAll("button[aria-pressed]")]
      .find((x) => qv.text(x.querySelector("span") ?? x) === args[0]);
    return b ? b.querySelector("[role=img]")?.getAttribute("aria-label") ?? "" : null;`, NAME);
  let fake = null;
  let mcp = null;
  const logBefore = readFileSync(logPath, "utf8").length;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "mcp-connections.db" });
    mcp = await startMcpSession(invoke);
    const { tool } = mcp;

    await check("a connection an assistant creates stays unchecked until the person clicks it", async () => {
      const created = await tool("create_connection", {
        name: NAME, instance: fake.url, username: "ADMIN", password: "Welcome1", roles: ["data"],
      });
      expectEqual([created.isError, created.name, created.status], [false, NAME, "unknown"], "create answer");
      await until("the panel to list it unchecked", async () => (await rowGlyph()) === "Not checked");
      const refused = await tool("run_sql", { connection: NAME, sql: ONE_ROW });
      expectEqual([refused.isError, refused.error], [true, "not_confirmed"], "a call before the person confirms it");

      await inPage(`const b = [...document.querySelectorAll("button[aria-pressed]")]
          .find((x) => qv.text(x.querySelector("span") ?? x) === args[0]);
        b.click();`, NAME);
      await until("the probe to confirm it", async () => (await rowGlyph()) === "Connected");
      await until("the server to see it connected", async () =>
        (await tool("list_connections", {})).connections.find((c) => c.name === NAME)?.status === "connected");
      const passed = await tool("run_sql", { connection: NAME, sql: ONE_ROW });
      expectEqual([passed.isError, passed.rows], [false, [{ ONE: "1" }]], "a call after the person confirmed it");
    });

    await check("an assistant's new password makes the panel show the connection unchecked again", async () => {
      const updated = await tool("update_connection", { name: NAME, password: NEW_PASSWORD });
      expectEqual([updated.isError, updated.status], [false, "unknown"], "update answer");
      await until("the panel to show it unchecked", async () => (await rowGlyph()) === "Not checked");
      const refused = await tool("run_sql", { connection: NAME, sql: ONE_ROW });
      expectEqual(refused.error, "not_confirmed", "a call after the update");
    });

    await check("an assistant's delete removes the connection from the panel; no password is logged", async () => {
      const deleted = await tool("delete_connection", { name: NAME });
      expectEqual([deleted.isError, deleted.deleted], [false, NAME], "delete answer");
      await until("the row to go", async () => (await rowGlyph()) === null);
      const store = await ok(invoke, "list_connections", {});
      expectEqual(store.connections.some((c) => c.nickname === NAME), false, "gone from the store");
      const logged = readFileSync(logPath, "utf8").slice(logBefore);
      for (const secret of ["Welcome1", NEW_PASSWORD]) {
        if (logged.includes(secret)) throw new Error(`the program's log holds the password ${secret}`);
      }
    });
  } finally {
    await mcp?.close();
    fake?.stop();
  }
}
