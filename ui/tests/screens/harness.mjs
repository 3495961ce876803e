// Shared set-up of the screen tests: the built page served from 127.0.0.1,
// Debian's chromium driven by playwright-core, and a scripted mock of the
// native shell's message handler that records every call.
import { createReadStream, existsSync, statSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

const DIST = resolve(import.meta.dirname, "../../dist");

const TYPES = {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".ttf": "font/ttf",
  ".woff2": "font/woff2", ".ico": "image/x-icon", ".png": "image/png", ".svg": "image/svg+xml",
};

// The shell's content security policy, with the test server as the page's origin.
const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "font-src 'self' data:; worker-src 'self' blob:; connect-src 'self'; object-src 'none'; base-uri 'none'";

export function serveDist() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const file = normalize(join(DIST, path === "/" ? "index.html" : path));
    if (!file.startsWith(DIST) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    // Hashed assets may be cached: the browser then keeps their compiled code between pages.
    const cache = path.startsWith("/assets/") ? "public, max-age=3600, immutable" : "no-store";
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream", "content-security-policy": CSP, "cache-control": cache });
    createReadStream(file).pipe(res);
  });
  return new Promise((done) => {
    server.listen(0, "127.0.0.1", () => {
      done({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

/**
 * `scrollbars`: draw scroll bars as the desktop does (headless chromium hides
 * them), so a bar that takes room or clicks from the page shows.
 */
export async function launchBrowser({ scrollbars = false } = {}) {
  const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
  if (!existsSync(executablePath)) throw new Error(`no browser at ${executablePath}: apt-get install -y chromium`);
  const profile = await mkdtemp(join(tmpdir(), "qv-screens-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    viewport: { width: 1280, height: 800 },
    ...(scrollbars ? { ignoreDefaultArgs: ["--hide-scrollbars"] } : {}),
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Answers of a back end that has nothing stored yet.
export const FRESH_BACKEND = {
  load_session: { error: "Command load_session not found" },
  load_settings: {
    value: {
      lastFolder: null,
      formatter: {},
      editor: { autoAlias: true },
      mcp: { enabled: false, port: 47100, token: null },
      theme: "dark",
    },
  },
  load_shell_layout: {
    value: { panelWidth: 256, openSection: "explorer", connectionsWidth: 256, connectionsCollapsed: false, collapsedKinds: [] },
  },
  mcp_status: { value: { enabled: false, running: false, port: 47100, token: null, url: null, error: null } },
};

/**
 * Runs in the page before its scripts: the shell's injected key and message
 * handler. A reply is { value } or { error }, with an optional delayMs, or held
 * back until __mock.release(hold); a handler set with __mock.handle(cmd, fn)
 * answers from the arguments instead; __mock.holdNext(cmd, hold) holds back the
 * next reply to cmd, whoever answers it.
 */
function installMockShell(replies) {
  const calls = [];
  const table = { ...replies };
  const handlers = {};
  const held = {};
  const holdNext = {};
  window.__QV_IPC__ = { key: "test-key" };
  window.__mock = {
    calls,
    set: (cmd, reply) => (table[cmd] = reply),
    handle: (cmd, fn) => (handlers[cmd] = fn),
    holdNext: (cmd, hold) => (holdNext[cmd] = hold),
    emit: (name, payload) => window.__QV_IPC__.emit(name, payload),
    /** Answers the replies marked { hold: name }; resolves once the page has had them. */
    release: (name) => {
      held[name]?.forEach((answer) => answer());
      delete held[name];
      return new Promise((done) => setTimeout(done, 50));
    },
  };
  // The shell's side of one call: the message object in, a promise of the reply text out. A test that
  // answers a command itself wraps this (window.__mock.post), as the shell's handler would.
  window.__mock.post = (message) => {
    const { cmd, args, key } = message;
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})), key, at: performance.now() });
    const reply = handlers[cmd]?.(args ?? {}, calls) ?? table[cmd] ?? { value: null };
    const text = JSON.stringify("error" in reply ? { ok: false, error: reply.error } : { ok: true, value: reply.value });
    const hold = holdNext[cmd] ?? reply.hold;
    delete holdNext[cmd];
    if (hold) return new Promise((done) => (held[hold] ??= []).push(() => done(text)));
    return new Promise((done) => setTimeout(() => done(text), reply.delayMs ?? 0));
  };
  // As the window does: it counts the key presses it hands the page and notes, ahead of each press of a
  // mouse button, how many came before it. The browser hands them over in order; a test has the window
  // note keys it handed over that the page has yet to get with __mock.keysInFlight(n), for the next press,
  // and a press it hands over after keys typed later with __mock.noteAhead(x, y) (the press noted now).
  let handed = 0;
  let inFlight = 0;
  let notedAhead = 0;
  window.__mock.keysInFlight = (n) => (inFlight = n);
  window.__mock.noteAhead = (x, y) => {
    notedAhead++;
    window.__QV_IPC__.emit?.("window://press", { x, y, button: 0, keys: handed });
  };
  handlers["shell:keys_handed"] = () => ({ value: handed });
  addEventListener("keydown", (e) => e.isTrusted && handed++, { capture: true });
  addEventListener(
    "pointerdown",
    (e) => {
      if (!e.isTrusted) return;
      if (notedAhead > 0) return void notedAhead--;
      window.__QV_IPC__.emit?.("window://press", { x: e.clientX, y: e.clientY, button: e.button, keys: handed + inFlight });
      inFlight = 0;
    },
    { capture: true },
  );
  // As the shell does: the call comes as one JSON text, its reply goes back by id.
  window.webkit = {
    messageHandlers: {
      qv: {
        postMessage(text) {
          const message = JSON.parse(text);
          window.__mock.post(message).then((reply) => window.__QV_IPC__.answer(message.id, reply));
        },
      },
    },
  };
}

/**
 * The set-up of one test file, called at its top: the page server and a
 * browser of its own, started before its first test and stopped after its
 * last. `open` gives each test a fresh page; `url` is the page's address.
 * `options` go to launchBrowser.
 */
export function screenTests(options = {}) {
  let server = null;
  let browser = null;
  before(async () => {
    server = await serveDist();
    browser = await launchBrowser(options);
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });
  return {
    get url() {
      return server.url;
    },
    open: (replies, handlers, prepare) => openPage(browser, server.url, replies, handlers, prepare),
  };
}

/**
 * Opens the page with the mock shell; `replies` override the fresh back end per
 * command; `handlers`, a function (or a list of them, or { fn, arg } for one
 * that takes an argument) run in the page before its scripts, may install
 * argument-dependent answers with __mock.handle. `prepare(page)` runs before
 * the page is loaded (to route its requests, say).
 */
export async function openPage(browser, url, replies = {}, handlers = null, prepare = null) {
  const page = await browser.context.newPage();
  const warnings = [];
  const errors = [];
  page.on("console", (msg) => {
    if (msg.type() === "warning") warnings.push(msg.text());
    if (msg.type() === "error") errors.push(msg.text());
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(installMockShell, { ...FRESH_BACKEND, ...replies });
  for (const script of [handlers ?? []].flat()) await (typeof script === "function" ? page.addInitScript(script) : page.addInitScript(script.fn, script.arg));
  await prepare?.(page);
  await page.goto(url);
  await page.getByRole("tablist", { name: "Query tabs" }).waitFor();
  return { page, warnings, errors };
}

export const calls = (page, cmd) =>
  page.evaluate((c) => window.__mock.calls.filter((x) => !c || x.cmd === c), cmd);

export async function waitForCall(page, cmd, timeout = 30000) {
  await page.waitForFunction((c) => window.__mock.calls.some((x) => x.cmd === c), cmd, { timeout });
}

export async function box(page, selector) {
  return page.locator(selector).boundingBox();
}

export async function waitForWarning(warnings, text, timeout = 30000) {
  const end = Date.now() + timeout;
  while (!warnings.includes(text)) {
    if (Date.now() > end) throw new Error(`no console warning ${JSON.stringify(text)} among:\n${warnings.join("\n")}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** The editor's lines as drawn (wrapped lines come in parts), top to bottom. */
export async function editorLines(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("[data-region=Editor] .view-line")]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, " ")),
  );
}

/** Replaces the editor's whole text by pasting it (typing would auto-indent and auto-close). */
export async function setEditorText(page, text) {
  await page.locator("[data-region=Editor] .view-lines").click();
  await page.keyboard.press("Control+a");
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData("text/plain", t);
    document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

/** A page handler: a back end that keeps connections, so create, update, delete and list agree. */
export function liveConnections() {
  const store = { activeId: null, connections: [] };
  let n = 0;
  window.__mock.handle("list_connections", () => ({ value: store }));
  window.__mock.handle("create_connection", ({ input }) => {
    const c = { id: `new-${++n}`, ssoToken: null, ...input };
    store.connections.push(c);
    store.activeId ??= c.id; // the first connection becomes the active one
    return { value: c };
  });
  window.__mock.handle("update_connection", ({ id, input }) => {
    const i = store.connections.findIndex((c) => c.id === id);
    store.connections[i] = { ...store.connections[i], ...input };
    return { value: store.connections[i] };
  });
  window.__mock.handle("delete_connection", ({ id }) => {
    store.connections = store.connections.filter((c) => c.id !== id);
    if (store.activeId === id) store.activeId = null;
    return { value: null };
  });
  window.__mock.handle("set_active_connection", ({ id }) => ((store.activeId = id), { value: null }));
}

/**
 * A page handler: a pod whose report objects are not in the user's folder until
 * ensure_velisto_objects puts them there. Until then execute_sql fails with the
 * report service's fault text, which the back end passes on as it stands (what
 * the program answers against the stand-in pod with an empty catalog);
 * afterwards runs answer as scripted. Installing again finds both present.
 */
export function podWithoutObjects() {
  const installed = new Set();
  const missing =
    "oracle.xdo.webservice.exception.OperationFailedException: PublicReportService::executeRunReport Failure: " +
    "report definition not found: /~me/Velisto/VelistoReport.xdo";
  window.__mock.handle("execute_sql", ({ connectionId }) => (installed.has(connectionId) ? undefined : { error: missing }));
  window.__mock.handle("ensure_velisto_objects", ({ connectionId }) => {
    const existed = installed.has(connectionId);
    installed.add(connectionId);
    const state = { existed, created: !existed };
    return { value: { folder: "/~ME/Velisto", dm: state, report: state } };
  });
}

/** What load_metadata answers for a pod whose catalog of `tableCount` tables was just loaded. */
export const loadedCatalog = (tableCount) => ({
  source: { connectionId: "c1", nickname: "Prod Pod", host: "pod.example.com", username: "me", loadedAt: 1765000000 },
  tableCount,
  key: "fusion:pod.example.com",
});

/** A Fusion connection with a username and password, active in the store. */
export const POD = { id: "c1", nickname: "Prod Pod", baseUrl: "https://pod.example.com", username: "me", password: "pw", authType: "basic", kind: "fusion" };
export const WITH_POD = { list_connections: { value: { activeId: POD.id, connections: [POD] } } };

/** Clicks the active connection so that it is checked (the check's select 1 from dual answers). */
export async function connect(page) {
  await page.getByRole("group", { name: "Fusion" }).getByRole("button", { name: POD.nickname, pressed: true }).click();
  await page.getByRole("img", { name: "Connected" }).waitFor();
}

/**
 * A page handler: the table catalogs of the connections, answered the way the
 * back end answers them. `instances` maps a connection id to its instance:
 * `tables` (TableMeta records) and `columns` (table name → ColumnInfo records)
 * once loaded; `loaded` whether its catalog is there at the start; `statusNull`
 * to answer metadata_status with null instead of a status without a source;
 * `fail` with the error texts of `status`, `load`, `tables` and `columns`.
 * A connection without an instance has no catalog key (Integration Cloud).
 */
export function catalogs(instances) {
  return { fn: installCatalogs, arg: instances };
}

function installCatalogs(instances) {
  window.__catalogs = instances; // a test may change an instance's failures as it goes
  const key = (id) => (instances[id] ? `fusion:${id}.example.com` : null);
  const status = (id) => {
    const at = instances[id];
    if (!at?.loaded) return { source: null, tableCount: 0, key: key(id) };
    const source = { connectionId: id, nickname: id, host: `${id}.example.com`, username: "me", loadedAt: 1765000000 };
    return { source, tableCount: at.tables.length, key: key(id) };
  };
  const failure = (id, what) => instances[id]?.fail?.[what];
  window.__mock.handle("metadata_status", ({ connectionId }) => {
    if (failure(connectionId, "status")) return { error: failure(connectionId, "status") };
    if (instances[connectionId]?.statusNull && !instances[connectionId].loaded) return { value: null };
    return { value: status(connectionId) };
  });
  window.__mock.handle("load_metadata", ({ connectionId }) => {
    if (failure(connectionId, "load")) return { error: failure(connectionId, "load") };
    if (!instances[connectionId]) return { error: `${connectionId} connections have no data dictionary to load.` };
    instances[connectionId].loaded = true;
    return { value: status(connectionId) };
  });
  // Ranked as the back end ranks: the name starts with the prefix, then a word of it does, then it holds it.
  window.__mock.handle("metadata_tables", ({ connectionId, prefix, limit }) => {
    if (failure(connectionId, "tables")) return { error: failure(connectionId, "tables") };
    const at = instances[connectionId];
    if (!at?.loaded) return { value: [] };
    const p = prefix.trim().toUpperCase();
    const rank = (n) => (n.startsWith(p) ? 0 : n.includes(`_${p}`) ? 1 : n.includes(p) ? 2 : 3);
    const found = p ? at.tables.filter((t) => rank(t.name.toUpperCase()) < 3) : at.tables.slice();
    if (p) found.sort((a, b) => rank(a.name.toUpperCase()) - rank(b.name.toUpperCase()) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    return { value: found.slice(0, limit ?? 50) };
  });
  window.__mock.handle("metadata_columns", ({ connectionId, table }) => {
    if (failure(connectionId, "columns")) return { error: failure(connectionId, "columns") };
    const at = instances[connectionId];
    const t = table.trim().toUpperCase();
    if (!at?.loaded || !at.tables.some((x) => x.name.toUpperCase() === t)) return { value: [] };
    return { value: at.columns?.[t] ?? [] };
  });
}
