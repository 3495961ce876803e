// The MCP server of the real program: switched on, moved, given a new token and switched off through
// its panel, and asked over loopback HTTP by the test itself; then started at launch from the stored
// settings, and a launch on a taken port, whose failure the panel shows when opened.
import { request } from "node:http";
import { createServer } from "node:net";
import { readFileSync } from "node:fs";
import { PREFIX } from "./ui_workbench.mjs";
import { freePort } from "../webdriver.mjs";
import { openApiChecks, sdkClientChecks } from "../../mcp-clients/clients.mjs";
import { conformanceChecks } from "../../mcp-clients/conformance.mjs";

// Holds a port as another program would; resolves with a function that lets it go, or null when the
// port could not be taken.
function holdPort(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once("error", () => resolve(null));
    server.listen(port, "127.0.0.1", () => resolve(() => new Promise((done) => server.close(done))));
  });
}

// One request on its own connection: { status, body }, or { status: 0 } when nothing answers.
function ask(port, { method = "GET", path = "/mcp", headers = {} } = {}) {
  return new Promise((resolve) => {
    const req = request({ host: "127.0.0.1", port, method, path, headers: { Connection: "close", ...headers } }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (chunk) => (body += chunk));
      res.on("end", () => resolve({ status: res.statusCode, body }));
    });
    req.on("error", () => resolve({ status: 0 }));
    req.end();
  });
}

const bearer = (token) => ({ Authorization: `Bearer ${token}` });
const NO_STREAM =
  '{"error":"no_stream","message":"this server has no server-to-client stream; POST JSON-RPC requests to this URL"}';

export async function mcpChecks({ check, driver, invoke, expectEqual, until, restart, logPath }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  const status = async () => (await invoke("mcp_status", {})).value;
  // Opens the MCP section, closing it first when it is open, so that it is opened anew.
  const openSection = () =>
    inPage(`const bar = () => document.querySelector("nav[aria-label='Activity bar']");
      const pressed = () => qv.find("button", "MCP", bar())?.getAttribute("aria-pressed") === "true";
      if (pressed()) {
        await qv.press("button", "MCP", bar);
        await qv.waitFor("the MCP section to close", () => !pressed());
      }
      await qv.press("button", "MCP", bar);
      await qv.waitFor("the MCP section to open", pressed);`);
  const section = "() => document.querySelector('section[aria-label=MCP]')";
  const statusBar = () => inPage(`return document.querySelector("footer [role=img]")?.getAttribute("aria-label");`);
  const sectionText = () => inPage(`return qv.text(document.querySelector("section[aria-label=MCP]"));`);
  let port = 0;

  await check("the MCP server turns on from its panel and the status bar follows", async () => {
    port = await freePort();
    const set = await invoke("mcp_set_port", { port });
    expectEqual(set.ok, true, "mcp_set_port");
    await openSection();
    await inPage(`await qv.press("button", "Turn on", ${section});`);
    await until("the status bar to say MCP running", async () => (await statusBar()) === "MCP running");
    await until("the panel to say Listening", async () => (await sectionText()).includes("Listening"));
    const s = await status();
    expectEqual({ running: s.running, port: s.port, url: s.url, tokenLength: s.token.length },
      { running: true, port, url: `http://127.0.0.1:${port}`, tokenLength: 68 }, "status");
  });

  await check("the server refuses a missing token and a foreign Host, and answers GET /mcp with no_stream", async () => {
    const { token } = await status();
    const none = await ask(port);
    expectEqual(none.status, 401, "no token");
    expectEqual(JSON.parse(none.body).message, "no token was sent", "no token's message");
    expectEqual(await ask(port, { headers: bearer(token) }), { status: 405, body: NO_STREAM }, "with the token");
    const foreign = await ask(port, { headers: { ...bearer(token), Host: `evil.example:${port}` } });
    expectEqual(foreign.status, 403, "foreign Host");
  });

  await check("a port changed in the panel moves the server", async () => {
    const moved = await freePort();
    await inPage(`const input = await qv.waitFor("the port field", () => document.querySelector("input[aria-label=Port]"));
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      setter.call(input, String(args[0]));
      input.dispatchEvent(new Event("input", { bubbles: true }));
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`, moved);
    await until("the status to name the new port", async () => (await status()).port === moved && (await status()).running);
    const { token } = await status();
    expectEqual((await ask(moved, { headers: bearer(token) })).status, 405, "new port");
    expectEqual((await ask(port, { headers: bearer(token) })).status, 0, "old port");
    port = moved;
  });

  await check("a token regenerated in the panel refuses the old one", async () => {
    const old = (await status()).token;
    await inPage(`await qv.press("button", "Regenerate token", ${section});
      await qv.press("button", "Regenerate", () => document.querySelector("[role=alertdialog]"));`);
    await until("a new token", async () => (await status()).token !== old);
    const { token } = await status();
    expectEqual((await ask(port, { headers: bearer(old) })).status, 401, "old token");
    expectEqual((await ask(port, { headers: bearer(token) })).status, 405, "new token");
  });

  await check("the official SDK clients speak to the server in both protocol generations", async () => {
    const { token } = await status();
    await sdkClientChecks({ base: `http://127.0.0.1:${port}`, token });
    await openApiChecks({ base: `http://127.0.0.1:${port}`, token });
  });

  await check("the official conformance scenarios that apply pass", async () => {
    const { token } = await status();
    await conformanceChecks({ base: `http://127.0.0.1:${port}`, token });
  });

  await check("turning the server off in the panel frees its port", async () => {
    await inPage(`await qv.press("button", "Turn off", ${section});`);
    await until("the status bar to say MCP not running", async () => (await statusBar()) === "MCP not running");
    const release = await until("the port to be free", () => holdPort(port));
    await release();
  });

  await check("stored settings that switch the server on start it at launch", async () => {
    const set = await invoke("mcp_set_enabled", { enabled: true });
    expectEqual(set.ok && set.value.running, true, "switched on");
    const before = readFileSync(logPath, "utf8").split(`[mcp] listening on http://127.0.0.1:${port}\n`).length;
    await restart();
    await until("the launch's line on standard error", () =>
      readFileSync(logPath, "utf8").split(`[mcp] listening on http://127.0.0.1:${port}\n`).length > before);
    const { token } = await status();
    expectEqual((await ask(port, { headers: bearer(token) })).status, 405, "served after launch");
  });

  await check("a launch on a taken port shows its error when the panel is opened", async () => {
    let release = null;
    // Taken between the end of one process and the start of the next.
    await restart(async () => {
      release = await until("the port, once the program is gone", () => holdPort(port));
    });
    if (!release) throw new Error(`port ${port} could not be held`);
    try {
      const text = `Couldn't listen on 127.0.0.1:${port}: Address already in use. Is another copy of Quorvane, or another program, using that port?`;
      // The bind tries take about two seconds after the page's first look at the status.
      await until("the start to give up", async () => (await status()).error === text);
      await openSection();
      await until("the panel to show the error", async () => (await sectionText()).includes(text));
      expectEqual((await sectionText()).includes("Not running"), true, "not running");
    } finally {
      await release();
      await invoke("mcp_set_enabled", { enabled: false });
    }
  });
}
