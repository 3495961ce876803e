// Shared set-up of the screen tests: the built page served from 127.0.0.1,
// Debian's chromium driven by playwright-core, and a scripted mock of the
// native shell's message handler that records every call.
import { createReadStream, existsSync, statSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { chromium } from "playwright-core";

export const DIST = resolve(import.meta.dirname, "../../dist");

const TYPES = {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".woff2": "font/woff2", ".ico": "image/x-icon", ".png": "image/png", ".svg": "image/svg+xml",
};

export function serveDist() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const file = normalize(join(DIST, path === "/" ? "index.html" : path));
    if (!file.startsWith(DIST) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((done) => {
    server.listen(0, "127.0.0.1", () => {
      done({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

export async function launchBrowser() {
  const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
  if (!existsSync(executablePath)) throw new Error(`no browser at ${executablePath}: apt-get install -y chromium`);
  const profile = await mkdtemp(join(tmpdir(), "qv-screens-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    viewport: { width: 1280, height: 800 },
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

/** Runs in the page before its scripts: the shell's injected key and message handler. */
function installMockShell(replies) {
  const calls = [];
  const table = { ...replies };
  window.__QV_IPC__ = { key: "test-key" };
  window.__mock = {
    calls,
    set: (cmd, reply) => (table[cmd] = reply),
    emit: (name, payload) => window.__QV_IPC__.emit(name, payload),
  };
  window.webkit = {
    messageHandlers: {
      qv: {
        postMessage(message) {
          const { cmd, args, key } = message;
          calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})), key, at: performance.now() });
          const reply = table[cmd] ?? { value: null };
          const text = JSON.stringify("error" in reply ? { ok: false, error: reply.error } : { ok: true, value: reply.value });
          return new Promise((done) => setTimeout(() => done(text), reply.delayMs ?? 0));
        },
      },
    },
  };
}

/** Opens the page with the mock shell; `replies` override the fresh back end per command. */
export async function openPage(browser, url, replies = {}) {
  const page = await browser.context.newPage();
  const warnings = [];
  page.on("console", (msg) => {
    if (msg.type() === "warning") warnings.push(msg.text());
  });
  await page.addInitScript(installMockShell, { ...FRESH_BACKEND, ...replies });
  await page.goto(url);
  await page.getByRole("tablist", { name: "Query tabs" }).waitFor();
  return { page, warnings };
}

export const calls = (page, cmd) =>
  page.evaluate((c) => window.__mock.calls.filter((x) => !c || x.cmd === c), cmd);

export async function waitForCall(page, cmd, timeout = 5000) {
  await page.waitForFunction((c) => window.__mock.calls.some((x) => x.cmd === c), cmd, { timeout });
}

export async function box(page, selector) {
  return page.locator(selector).boundingBox();
}

export async function waitForWarning(warnings, text, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!warnings.includes(text)) {
    if (Date.now() > end) throw new Error(`no console warning ${JSON.stringify(text)} among:\n${warnings.join("\n")}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}
