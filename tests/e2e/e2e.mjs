// End-to-end checks of the real program: WebKitWebDriver starts it (under Xvfb, see ./run) and drives
// its main view. Prints one line per check and "N passed, N failed"; exits non-zero on a failure.
//
//   node tests/e2e/e2e.mjs <quorvane binary> [<artifacts folder>]
import { mkdirSync, mkdtempSync, openSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver } from "./webdriver.mjs";
import { catalogChecks } from "./checks/catalog.mjs";
import { connectionChecks } from "./checks/connections.mjs";
import { fileSearchChecks } from "./checks/file_search.mjs";
import { fileChecks } from "./checks/files.mjs";
import { queryChecks } from "./checks/query.mjs";
import { exportChecks } from "./checks/export.mjs";
import { exportTargetChecks } from "./checks/export_targets.mjs";
import { fusionChecks } from "./checks/fusion.mjs";
import { objectsChecks } from "./checks/objects.mjs";
import { uiChecks } from "./checks/ui_workbench.mjs";
import { wizardChecks } from "./checks/ui_wizard.mjs";
import { exportFolderChecks } from "./checks/ui_export_folder.mjs";
import { catalogPageChecks } from "./checks/ui_catalog.mjs";
import { explorerChecks } from "./checks/ui_explorer.mjs";
import { tabChecks } from "./checks/ui_tabs.mjs";
import { restoreChecks } from "./checks/ui_restore.mjs";
import { terminalChecks } from "./checks/terminal.mjs";
import { lateKeyChecks } from "./checks/ui_late_keys.mjs";
import { stripInputChecks } from "./checks/ui_strip_input.mjs";
import { dialogKeyChecks } from "./checks/ui_dialog_keys.mjs";
import { runOnceChecks } from "./checks/ui_run_once.mjs";
import { earlyKeyChecks } from "./checks/ui_early_keys.mjs";
import { channelChecks } from "./checks/channel.mjs";
import { childrenOf, programEnv, running, until } from "./checks/support.mjs";
import { terminalRestartChecks } from "./checks/terminal_restart.mjs";
import { ssoChecks } from "./checks/sso.mjs";
import { recoveryChecks } from "./checks/recovery.mjs";
import { secretsNoticeChecks } from "./checks/secrets_notices.mjs";
import { mcpChecks } from "./checks/mcp.mjs";
import { mcpSqlChecks } from "./checks/mcp_sql.mjs";
import { mcpToolChecks } from "./checks/mcp_tools.mjs";
import { mcpConnectionChecks } from "./checks/mcp_connections.mjs";
import { baseUrlHostChecks } from "./checks/base_url_hosts.mjs";
import { mcpOicChecks } from "./checks/mcp_oic.mjs";
import { mcpBipChecks } from "./checks/mcp_bip.mjs";
import { mcpRestChecks } from "./checks/mcp_rest.mjs";
import { mcpAtpChecks } from "./checks/mcp_atp.mjs";

const binary = realpathSync(process.argv[2] ?? "build/e2e/src/quorvane");
const fakeBinary = realpathSync(process.argv[4] ?? "build/e2e/tests/qv-fake-oracle");
const artifacts = process.argv[3] ?? mkdtempSync(join(tmpdir(), "qv-e2e-"));
mkdirSync(artifacts, { recursive: true });
const logPath = join(artifacts, "program.log");
const log = openSync(logPath, "w");
// Each run gets an empty data directory of its own.
const dataDir = mkdtempSync(join(tmpdir(), "qv-e2e-data-"));
const env = programEnv(dataDir);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const results = [];

// JSON text with object keys sorted: the driver does not keep the page's key order.
const canonical = (v) =>
  JSON.stringify(v, (_, x) =>
    x && typeof x === "object" && !Array.isArray(x)
      ? Object.fromEntries(Object.entries(x).sort(([a], [b]) => (a < b ? -1 : 1)))
      : x,
  );

function expectEqual(actual, expected, what) {
  const a = canonical(actual);
  const e = canonical(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

// QV_E2E_CHECKS=<pattern>: only the checks whose names match it run, beside the program's start (to repeat a
// few checks many times).
const only = process.env.QV_E2E_CHECKS ? new RegExp(process.env.QV_E2E_CHECKS) : null;
const ALWAYS = ["the program starts under the driver", "the page loads from the embedded assets and its module runs"];

async function check(name, fn) {
  if (only && !only.test(name) && !ALWAYS.includes(name)) return;
  const started = Date.now();
  try {
    await fn();
    results.push(true);
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    results.push(false);
    console.log(`FAIL ${name}: ${e.message}${await closeWhatFailureLeft()}`);
  }
}

// A failed check may leave a native dialog open, and GTK then drops the window's close request: close
// any, so one failure stays one.
async function closeWhatFailureLeft() {
  try {
    const reply = await invoke(driver, "shell:__test_dismiss_dialogs", {});
    return reply.ok && reply.value > 0 ? ` (closed ${reply.value} dialog(s) it left open)` : "";
  } catch {
    return "";
  }
}


// The program's process: the driver's child running our binary.
function programPid(driverPid) {
  for (const child of childrenOf(driverPid)) {
    try {
      if (readlinkSync(`/proc/${child}/exe`) === binary) return child;
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

const invoke = (d, cmd, args = {}) =>
  d.inPage("return await window.__QV_TEST__.invoke(args[0], args[1]);", cmd, args);

const driver = await Driver.start(log, env);
let pid = null;
try {
  await check("the program starts under the driver", async () => {
    await driver.newSession(binary);
    pid = await until("the program's process", () => programPid(driver.child.pid), 5000);
  });

  await check("the page loads from the embedded assets and its module runs", async () => {
    const page = await until("the page's test hook", () =>
      driver.inPage(`const t = window.__QV_TEST__;
        return t && typeof t.readyAt === "number" &&
          { href: location.href, title: document.title,
            script: document.querySelector('script[type="module"]')?.src ?? "",
            rules: [...document.styleSheets].filter((s) => s.href?.startsWith("app://main/assets/"))
              .reduce((n, s) => n + s.cssRules.length, 0) };`),
    );
    expectEqual(page.href, "app://main/index.html", "location");
    expectEqual(page.title, "Quorvane", "title");
    if (!page.script.startsWith("app://main/assets/")) throw new Error(`module script ${page.script}`);
    // A style sheet served with the wrong type loads empty.
    if (page.rules < 1) throw new Error("the page's style sheet has no rules");
  });

  await check("the content security policy blocks inline scripts", async () => {
    const outcome = await driver.inPage(`window.__inlineRan = false;
      const violation = new Promise((r) =>
        document.addEventListener("securitypolicyviolation", (e) => r(e.effectiveDirective), { once: true }));
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.head.appendChild(s);
      const directive = await Promise.race([violation, new Promise((r) => setTimeout(() => r(null), 2000))]);
      return { ran: window.__inlineRan, directive };`);
    expectEqual(outcome, { ran: false, directive: "script-src-elem" }, "inline script");
  });

  await check("the view navigates nowhere but the page and opens no windows", async () => {
    const opened = await driver.inPage(`return window.open("app://main/index.html") === null;`);
    expectEqual(opened, true, "window.open gave no window");
    await driver.inPage(`window.__stay = 1; location.href = "http://127.0.0.1:9/"; return null;`);
    await sleep(500);
    const after = await driver.inPage(`return { href: location.href, stay: window.__stay };`);
    expectEqual(after, { href: "app://main/index.html", stay: 1 }, "page after navigation attempt");
  });

  await check("a synchronous command round-trips", async () => {
    const reply = await invoke(driver, "load_settings", {});
    expectEqual(reply.ok, true, `load_settings ok (${JSON.stringify(reply)})`);
    if (typeof reply.value !== "object" || reply.value === null) throw new Error("settings are no object");
  });

  await check("a task command round-trips", async () => {
    const reply = await invoke(driver, "execute_sql", { sql: "select 1 from dual" });
    if (typeof reply.ok !== "boolean") throw new Error(`no reply shape: ${JSON.stringify(reply)}`);
  });

  await check("unknown commands are not found, in any letter case", async () => {
    for (const name of ["no_such_command", "LOAD_SETTINGS", "shell:no_such_service"]) {
      expectEqual(await invoke(driver, name), { ok: false, error: `Command ${name} not found` }, name);
    }
  });

  await check("a wrong or missing invoke key is refused without naming a key", async () => {
    // Messages posted by hand; their answers are taken off before the page's own calls see them.
    const refusals = await driver.inPage(`const qv = window.webkit.messageHandlers.qv;
      const ipc = window.__QV_IPC__;
      const pageAnswer = ipc.answer;
      const got = {};
      ipc.answer = (id, raw) => (id.startsWith("hand.") ? (got[id] = JSON.parse(raw).error) : pageAnswer(id, raw));
      try {
        qv.postMessage(JSON.stringify({ id: "hand.1", key: "0".repeat(64), cmd: "load_settings", args: {} }));
        qv.postMessage(JSON.stringify({ id: "hand.2", cmd: "load_settings", args: {} }));
        qv.postMessage(JSON.stringify({ id: "hand.3", key: ipc.key, args: {} }));
        qv.postMessage("load_settings"); // no id: nobody to answer, and nothing else happens
        qv.postMessage({ id: "hand.4", key: ipc.key, cmd: "load_settings" }); // not the message text
        await window.__QV_TEST__.invoke("load_settings", {}); // answered after the ones before it
        return got;
      } finally {
        ipc.answer = pageAnswer;
      }`);
    expectEqual(
      refusals,
      { "hand.1": "Invoke key mismatch", "hand.2": "Invoke key mismatch", "hand.3": "Malformed command message" },
      "refusals",
    );
  });

  await check("events arrive in the order they were emitted", async () => {
    // The test build's __test_emit sends its text payload as a JSON string.
    const replies = await driver.inPage(`return await Promise.all(["a", "b", "c"].map((n) =>
      window.__QV_TEST__.invoke("__test_emit", { name: "test://ping", payload: "ping-" + n })));`);
    expectEqual(replies, Array(3).fill({ ok: true, value: null }), "__test_emit replies");
    const seen = await until("three test://ping events", () =>
      driver.inPage(`const e = window.__QV_TEST__.events.filter((x) => x.name === "test://ping");
        return e.length >= 3 && e.map((x) => x.payload);`),
    );
    expectEqual(seen, ["ping-a", "ping-b", "ping-c"], "payloads");
  });

  await check("the opener refuses other schemes than http, https, mailto and tel", async () => {
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "app://main/index.html"]) {
      const reply = await invoke(driver, "shell:open_url", { url });
      expectEqual(reply, { ok: false, error: "Only http, https, mailto and tel links can be opened" }, url);
    }
  });

  const pageInvoke = (cmd, args) => invoke(driver, cmd, args);
  await channelChecks({ check, driver, invoke: pageInvoke, expectEqual, fakeBinary, dataDir, until });
  await connectionChecks({ check, invoke: pageInvoke, expectEqual, dataDir });
  await fileChecks({ check, invoke: pageInvoke, expectEqual, dataDir });
  await queryChecks({ check, invoke: pageInvoke, expectEqual, fakeBinary, dataDir });
  await exportChecks({ check, invoke: pageInvoke, driver, expectEqual, fakeBinary, dataDir });
  await exportTargetChecks({ check, invoke: pageInvoke, expectEqual, fakeBinary, dataDir });
  await fusionChecks({ check, invoke: pageInvoke, expectEqual, fakeBinary, dataDir });
  await objectsChecks({ check, invoke: pageInvoke, expectEqual, fakeBinary, dataDir });
  await fileSearchChecks({ check, driver, invoke: pageInvoke, expectEqual });
  await uiChecks({ check, driver, expectEqual, fakeBinary, dataDir, artifacts });
  await wizardChecks({ check, driver, expectEqual, fakeBinary, dataDir });
  await catalogPageChecks({ check, driver, invoke: pageInvoke, expectEqual, fakeBinary, dataDir, artifacts });
  // Closes the window, then starts the program again on the same data directory; `between` runs while
  // no program runs.
  const restart = async (between) => {
    await invoke(driver, "shell:window_close");
    if (pid) await until("the process to end", () => !running(pid), 15000);
    await driver.request("DELETE", `/session/${driver.session}`).catch(() => {});
    await between?.();
    await driver.newSession(binary);
    pid = await until("the program's process", () => programPid(driver.child.pid), 5000);
    await until("the page's test hook", () =>
      driver.inPage(`const t = window.__QV_TEST__; return t && typeof t.readyAt === "number";`));
  };
  await catalogChecks({ check, invoke: pageInvoke, expectEqual, fakeBinary, dataDir, restart });
  await explorerChecks({ check, driver, invoke: pageInvoke, expectEqual, restart, artifacts });
  await tabChecks({ check, driver, invoke: pageInvoke, expectEqual, restart, artifacts, dataDir });
  await restoreChecks({ check, driver, invoke: pageInvoke, expectEqual, restart, artifacts, dataDir, programPid: () => pid });
  await mcpChecks({ check, driver, invoke: pageInvoke, expectEqual, until, restart, logPath });
  await mcpSqlChecks({ check, driver, invoke: pageInvoke, expectEqual, until, fakeBinary, dataDir });
  await mcpToolChecks({ check, driver, invoke: pageInvoke, expectEqual, until, fakeBinary, dataDir });
  await mcpConnectionChecks({ check, driver, invoke: pageInvoke, expectEqual, until, fakeBinary, dataDir, logPath });
  await baseUrlHostChecks({ check, invoke: pageInvoke, expectEqual, fakeBinary, dataDir });
  await mcpOicChecks({ check, driver, invoke: pageInvoke, expectEqual, until, fakeBinary, dataDir, programPid: () => pid });
  await mcpBipChecks({ check, invoke: pageInvoke, expectEqual, fakeBinary, dataDir });
  await mcpRestChecks({ check, driver, invoke: pageInvoke, expectEqual, fakeBinary, dataDir });
  await mcpAtpChecks({ check, driver, invoke: pageInvoke, expectEqual, until, fakeBinary, dataDir });
  await exportFolderChecks({ check, driver, invoke: pageInvoke, fakeBinary, dataDir });
  await lateKeyChecks({ check, driver, invoke: pageInvoke, expectEqual, until, dataDir, fakeBinary });
  await stripInputChecks({ check, driver, expectEqual, until, dataDir });
  await dialogKeyChecks({ check, driver, expectEqual, dataDir, fakeBinary });
  await runOnceChecks({ check, driver, expectEqual, dataDir, fakeBinary });
  await earlyKeyChecks({ check, driver, expectEqual, dataDir, fakeBinary });
  const terminal = await terminalChecks({ check, driver, expectEqual, programPid: () => pid });
  const laterShells = await terminalRestartChecks({ check, driver, expectEqual, programPid: () => pid, terminal });

  await check("closing the window ends the process", async () => {
    if (!pid) throw new Error("no process to watch");
    await invoke(driver, "shell:window_close");
    await until("the process to end", () => !running(pid), 15000);
  });

  await check("closing the window leaves no process of the terminal's session", async () => {
    expectEqual([...terminal.leftovers(), ...laterShells.leftovers()], [], "processes left");
  });

  // A session of its own: the program reads its sign-in switches when it starts.
  await ssoChecks({ check, expectEqual, until, binary, fakeBinary, log });
  // A session of its own too: a second start, and the page's process killed until the program ends.
  await recoveryChecks({ check, expectEqual, until, binary, fakeBinary, log, logPath });
  // Sessions of their own, each with a keyring: what a start says of passwords left in the clear.
  await secretsNoticeChecks({ check, expectEqual, until, binary, log, artifacts });
} finally {
  if (results.includes(false)) {
    await driver.screenshot().then((png) => writeFileSync(join(artifacts, "failure.png"), png)).catch(() => {});
  }
  await driver.stop();
  rmSync(dataDir, { recursive: true, force: true });
}

const failed = results.filter((r) => !r).length;
if (failed) {
  const tail = readFileSync(logPath, "utf8").split("\n").slice(-40).join("\n");
  console.log(`--- program and driver output (${logPath}) ---\n${tail}`);
}
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
