// One window per data folder, and a window whose page's process dies, through the real program in a
// session of its own: a second start hands over to the running copy (which shows its window again) and
// exits, and two starts at once leave one window; a killed page process is replaced by a new one that
// loads the page with the tabs as last saved and says so once, shows each connection as the back end
// still holds it (so the assistants and the window agree), and a page killed again soon after brings
// the window's message instead of another load, after which the program ends. The terminal's shell lives
// on across the reload, as across any load of the page. The engine ends the driver's session with the
// page's process, so from that kill on the checks read the program's output and files, and press keys
// on the display themselves. Last, on data folders of their own: with a folder or a link where the lock
// file goes, every start says so and ends, and none runs unguarded; on a read-only data folder a copy
// runs, its window says what it runs without (the lock, a keyring), and a later start says at once that
// it cannot hand over.
import { execFileSync, spawn } from "node:child_process";
import {
  existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver } from "../webdriver.mjs";
import { startMcpSession } from "./mcp_session.mjs";
import { PREFIX } from "./ui_workbench.mjs";
import {
  KEY, PATIENCE, childrenOf, closeDialogWithEscape, connectionInput, keyboard, ok, programEnv, running, shownWindows, startFakeOracle, tabBuffers, tool,
} from "./support.mjs";

const RELOADED = "The page stopped and was reloaded";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The processes below `pid`, and among them the page's (the engine's web process).
function descendants(pid) {
  const found = childrenOf(pid);
  for (let i = 0; i < found.length; i++) found.push(...childrenOf(found[i]));
  return found;
}
function pageProcesses(pid) {
  return descendants(pid).filter((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces") && running(p);
    } catch {
      return false;
    }
  });
}

// The program's visible windows on the virtual display (its dialogs among them).
function windowsOf(pid) {
  try {
    return tool("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { stdio: "pipe" }).toString().trim().split("\n");
  } catch (e) {
    if (/is missing/.test(e.message)) throw e;
    return [];
  }
}

// A point inside the editor of the window: right of the side panel, below the tab strip and toolbar.
function editorPoint(window) {
  const geometry = tool("xdotool", ["getwindowgeometry", "--shell", window]).toString();
  const [w, h] = ["WIDTH", "HEIGHT"].map((k) => Number(new RegExp(`${k}=(\\d+)`).exec(geometry)[1]));
  return w > 0 && h > 0 ? [String(Math.round(w / 2)), String(Math.round(h / 4))] : null;
}

// Starts the program outside the driver; resolves once it has ended, with its exit code and output.
function startPlain(binary, env) {
  const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const ended = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal, output })));
  return { child, ended };
}

// The exit of a started copy, or null when it still runs after `ms`.
const endedWithin = (started, ms) => Promise.race([started.ended, sleep(ms * PATIENCE).then(() => null)]);

// Runs in the page: the query tabs, and the editor's text of the tab at `index` once it is shown.
function tabHelpers() {
  const tabs = () => [...(document.querySelector("[role=tablist][aria-label='Query tabs']")?.querySelectorAll("[role=tab]") ?? [])];
  const editorText = () => (document.querySelector(".monaco-editor .view-lines")?.textContent ?? "").replace(/\u00a0/g, " ");
  return { tabs, editorText };
}
const TABS = `const tb = (${tabHelpers})();\n`;

// The connections of the reload's checks, by nickname: how each is set up before the page dies, and the
// status the assistants see once the page has been loaded again.
const CONNECTED = "Checked ADB";
const FAILED = "Refused ADB";
const STALE = "Emptied ADB";
const AFTER_RELOAD = { [CONNECTED]: "connected", [FAILED]: "unknown", [STALE]: "needs-credentials" };

// `log`: the descriptor the program's output goes to; `logPath`: that file.
export async function recoveryChecks({ check, expectEqual, until, binary, fakeBinary, log, logPath }) {
  const dataDir = mkdtempSync(join(tmpdir(), "qv-e2e-recovery-"));
  const env = programEnv(dataDir);
  const appFolder = join(dataDir, "com.quorvane.desktop");
  const sessionFolder = join(appFolder, "session");
  let driver = null;
  let pid = null;
  let fake = null;
  let mcp = null;
  // The status of each connection as the assistants' list_connections gives it.
  const assistantsSee = async () =>
    Object.fromEntries((await mcp.tool("list_connections", {})).connections.map((c) => [c.name, c.status]));
  try {
    driver = await Driver.start(log, env);
    const inPage = (body, ...args) => driver.inPage(PREFIX + TABS + body, ...args);
    const invoke = (cmd, args = {}) => driver.inPage("return await window.__QV_TEST__.invoke(args[0], args[1]);", cmd, args);
    const { type, chord } = keyboard(driver);
    const programPid = () =>
      childrenOf(driver.child.pid).find((p) => {
        try {
          return readlinkSync(`/proc/${p}/exe`) === binary;
        } catch {
          return false;
        }
      });
    const start = async () => {
      await driver.newSession(binary);
      pid = await until("the program's process", programPid, 5000);
      await until("the page's test hook", () => driver.inPage(`const t = window.__QV_TEST__; return t && typeof t.readyAt === "number";`));
    };
    // Types `text` at the end of the active tab's text.
    const typeAtEnd = async (text) => {
      await inPage(`await qv.focusEditor();`);
      await chord(KEY.CONTROL, KEY.END);
      await type(text);
    };
    // The texts of the tabs' saved buffers, sorted, as the program writes them meanwhile.
    const buffers = () => Object.values(tabBuffers(sessionFolder)).sort();
    // The texts saved for the tabs, once every one of `texts` is among them.
    const saved = (...texts) =>
      until(`the session to keep ${texts.join(", ")}`, () => {
        let all = "";
        try {
          all = buffers().join("");
        } catch {
          return false; // no session folder yet
        }
        return texts.every((t) => all.includes(t));
      });
    // Every tab's title and the end of its text on screen, each tab shown in turn.
    const tabContents = () =>
      inPage(`await qv.waitFor("the tabs", () => tb.tabs().length);
        const out = [];
        for (const tab of tb.tabs()) {
          tab.click();
          await qv.waitFor("the tab shown", () => tab.getAttribute("aria-selected") === "true");
          out.push([qv.text(tab), await qv.waitFor("the tab's text", tb.editorText)]);
        }
        return out;`);

    let started = false;
    await check("the program starts on a data folder of its own", async () => {
      await start();
      started = true;
    });
    if (!started) return;

    await check("a second start hands over: it exits, the window comes back, and what was typed stays", async () => {
      await typeAtEnd(" -- typed before the second start");
      // Hidden behind the program's back, so showing it again is what brings it back.
      const [window] = windowsOf(pid);
      if (!window) throw new Error("no window of the program");
      tool("xdotool", ["windowunmap", "--sync", window]);
      expectEqual(windowsOf(pid), [], "windows while hidden");
      const second = await endedWithin(startPlain(binary, env), 15000);
      if (!second) throw new Error("the second start still runs");
      expectEqual(second.code, 0, `the second start's exit code (${second.output})`);
      if (!/already runs on this data folder/.test(second.output)) throw new Error(`second start said: ${second.output}`);
      await until("the window shown again", () => windowsOf(pid).length === 1, 5000);

      // The first copy goes on, and a new start after it finds everything typed in it.
      await typeAtEnd(" -- typed after it");
      await saved("-- typed before the second start -- typed after it");
      await invoke("shell:window_close");
      await until("the program to end", () => !running(pid), 15000);
      await driver.request("DELETE", `/session/${driver.session}`).catch(() => {});
      await start();
      const [[, text]] = await tabContents();
      if (!text.endsWith("-- typed before the second start -- typed after it")) throw new Error(`the tab holds: ${text}`);
    });

    await check("of two starts at the same moment on one data folder, one runs and the other hands over", async () => {
      const raceDir = mkdtempSync(join(tmpdir(), "qv-e2e-race-"));
      const raceEnv = programEnv(raceDir);
      const copies = [startPlain(binary, raceEnv), startPlain(binary, raceEnv)];
      try {
        const first = await Promise.race(copies.map((c) => c.ended.then((e) => ({ ...e, copy: c }))));
        expectEqual(first.code, 0, `the copy that handed over (${first.output})`);
        const other = copies.find((c) => c !== first.copy);
        await until("the running copy's window", () => windowsOf(other.child.pid).length === 1, 10000);
        expectEqual(await endedWithin(other, 1000), null, "the running copy still runs");
      } finally {
        for (const c of copies) c.child.kill("SIGTERM");
        await Promise.all(copies.map((c) => c.ended));
        rmSync(raceDir, { recursive: true, force: true });
      }
    });

    let watched = false;
    await check("before the page dies, the assistants see what the window checked", async () => {
      fake = await startFakeOracle(fakeBinary, dataDir, { db: "recovery.db" });
      mcp = await startMcpSession(invoke);
      const atp = (nickname, fields = {}) =>
        ok(invoke, "create_connection", {
          input: connectionInput({ nickname, baseUrl: fake.url, kind: "atp", atpSchema: "admin", mcpAtp: true, ...fields }),
        });
      await atp(CONNECTED);
      await atp(FAILED, { password: "wrong" });
      const stale = await atp(STALE, { password: "" });
      // Made behind the panel's back: it lists them on the event that says the connections changed.
      await ok(invoke, "__test_emit", { name: "connections://changed", payload: "" });
      // The window checks two of them as a click on their rows does; the one clicked last is the active one.
      const rowGlyph = (nickname) => inPage(`return (await qv.connectionRow(args[0])).glyph;`, nickname);
      for (const nickname of [FAILED, CONNECTED]) {
        await inPage(`const b = await qv.waitFor("the row", () => [...document.querySelectorAll("button[aria-pressed]")]
            .find((x) => qv.text(x.querySelector("span") ?? x) === args[0]));
          b.click();`, nickname);
        await rowGlyph(nickname);
      }
      expectEqual(await rowGlyph(CONNECTED), "Connected", "the checked connection's row");
      // A status the back end holds that the window can no longer show: as a page leaves it whose
      // connection lost its password while the page was gone.
      await ok(invoke, "report_connection_status", { connectionId: stale.id, status: "connected" });
      const seen = await until("the assistants to see the checks", async () => {
        const now = await assistantsSee();
        return now[CONNECTED] === "connected" && now[FAILED] === "error" && now;
      });
      expectEqual(seen, { [CONNECTED]: "connected", [FAILED]: "error", [STALE]: "connected" }, "what the assistants see");
      watched = true;
    });

    let recovered = false;
    await check("the page's process killed: a new one loads the page, with the tabs as saved, and says so once", async () => {
      await inPage(`document.querySelector("button[aria-label='New query']").click();
        await qv.waitFor("a second tab", () => tb.tabs().length === 2);`);
      await typeAtEnd("select 'second tab' from dual");
      await saved("-- typed after it", "select 'second tab' from dual");
      // The caret left at the start of the text, kept by a save (a key typed and taken back brings one):
      // the keys typed after the reload move it to the end (Ctrl+End) before they type.
      await chord(KEY.CONTROL, KEY.HOME);
      await type(`x${KEY.BACKSPACE}`);
      await until("the caret at the start saved", () => {
        try {
          const { tabs } = JSON.parse(readFileSync(join(appFolder, "session.json"), "utf8"));
          const { lineNumber, column } = tabs.at(-1).viewState?.cursorState?.[0]?.position ?? {};
          return lineNumber === 1 && column === 1;
        } catch {
          return false;
        }
      });
      const before = buffers();
      const second = before.find((text) => text.endsWith("select 'second tab' from dual"));
      // The terminal's shell writes on while the page is gone: its output keeps going to the page, as
      // across any load of the page, and the terminal is not ended for want of one.
      await ok(invoke, "terminal_spawn", { cols: 80, rows: 24 });
      await ok(invoke, "terminal_write", { data: "(for i in $(seq 300); do echo tick$i; sleep 0.01; done &)\n" });
      const [window] = windowsOf(pid);
      const [killed] = pageProcesses(pid);
      if (!killed) throw new Error("no page process under the program");
      const outputBefore = readFileSync(logPath, "utf8").length;
      const output = () => readFileSync(logPath, "utf8").slice(outputBefore);
      process.kill(killed, "SIGKILL");
      await until("a new page process", () => pageProcesses(pid).some((p) => p !== killed), 10000);
      await until("the page loaded again to ask why", () => output().includes("[shell] the page loaded again was told why"));
      if (!output().startsWith("[shell] the page's process crashed\n[shell] loading the page again\n")) {
        throw new Error(`the program said: ${output().slice(0, 400)}`);
      }
      // Clicked and typed at once, as a person who sees the window again does: the keys that come before
      // the new page's editor is up wait for it. So the first try lands whole: Ctrl+End and the text at
      // the end of the active tab (the second), saved again, the other tab as it was. What is read is the
      // saved tabs once they have stayed the same for a second (a save writes them one by one).
      const others = before.filter((text) => text !== second);
      const settled = async () => {
        const seen = JSON.stringify(buffers());
        await sleep(1000);
        return JSON.stringify(buffers()) === seen && seen !== JSON.stringify(before) && buffers();
      };
      const editor = await until("the window on the display", () => editorPoint(window), 5000);
      tool("xdotool", ["mousemove", "--window", window, ...editor, "click", "1"]);
      tool("xdotool", ["key", "ctrl+End"]);
      tool("xdotool", ["type", " -- after"]);
      const landed = await until("the tabs saved again", settled, 15000);
      expectEqual(landed.length, before.length, "tabs saved");
      expectEqual(landed.filter((text) => !others.includes(text)), [`${second} -- after`], "the tab typed into");
      expectEqual(output().split("the page loaded again was told why").length - 1, 1, "notices taken");
      if (output().includes("[terminal] emit failed")) throw new Error("the terminal ended with the page");
      recovered = true;
    });

    // Quick: the next check must kill the page within a minute of this reload.
    await check("the reloaded page shows the connections as the back end holds them: the assistants agree, and Run runs", async () => {
      if (!recovered || !watched) throw new Error("no reloaded page, or no connections watched before it");
      // The new page took the checked connection back as connected; what it cannot show as held (a
      // failure without its text, a connection without its password) it reported as it shows it.
      let seen = null;
      await until("the assistants to see what the window shows", async () => {
        seen = await assistantsSee();
        return Object.entries(AFTER_RELOAD).every(([name, status]) => seen[name] === status);
      }).catch((e) => expectEqual(seen, AFTER_RELOAD, `${e.message}: what the assistants see`));
      // The window shows the active connection connected: Run is not refused, and the run is kept.
      const historyFile = join(appFolder, "history.json");
      const [window] = windowsOf(pid);
      tool("xdotool", ["mousemove", "--window", window, ...editorPoint(window), "click", "1"]);
      tool("xdotool", ["key", "ctrl+Return"]);
      await until("the run in the history", () => {
        try {
          const { entries } = JSON.parse(readFileSync(historyFile, "utf8"));
          return entries.some((r) => r.sql.includes("'second tab'") && r.connectionName === CONNECTED && !r.error);
        } catch {
          return false;
        }
      }, 5000);
    });

    await check("killed again soon after: the window's message instead of another load, then the program ends", async () => {
      if (!recovered) throw new Error("no reloaded page");
      const before = shownWindows();
      const [killed] = pageProcesses(pid);
      if (!killed) throw new Error("no page process under the program");
      process.kill(killed, "SIGKILL");
      await until("the message", () => shownWindows().some((w) => !before.includes(w)), 5000);
      await sleep(2000);
      expectEqual(pageProcesses(pid), [], "page processes while the message shows");
      closeDialogWithEscape(before, "message");
      await until("the program to end", () => !running(pid), 15000);
    });
    await check("with a folder or a link at its lock file, every start says so in a window and none runs", async () => {
      const lockedDir = mkdtempSync(join(tmpdir(), "qv-e2e-lock-"));
      const lockedEnv = programEnv(lockedDir);
      const folder = join(lockedDir, "com.quorvane.desktop");
      const lock = join(folder, "instance.lock");
      const elsewhere = join(lockedDir, "elsewhere.lock");
      const kinds = [
        ["a folder, not a file", () => mkdirSync(lock)],
        ["a link, not a file", () => symlinkSync(elsewhere, lock)],
      ];
      try {
        mkdirSync(folder, { mode: 0o700 });
        for (const [what, make] of kinds) {
          make();
          for (const nth of ["first", "second"]) {
            const before = shownWindows();
            const started = startPlain(binary, lockedEnv);
            // Started from a menu nobody reads standard error: the window says it, until it is closed.
            await until(`${what}: the ${nth} start's window`, () => shownWindows().some((w) => !before.includes(w)), 15000);
            expectEqual(started.child.exitCode, null, `${what}: the ${nth} start ended before its window was closed`);
            closeDialogWithEscape(before, "refusal");
            const ended = await endedWithin(started, 15000);
            if (!ended) {
              started.child.kill("SIGKILL");
              throw new Error(`${what}: the ${nth} start runs`);
            }
            expectEqual(ended.code, 1, `${what}: the ${nth} start's exit code (${ended.output})`);
            const said = `[instance] the lock file ${lock} is ${what}: remove it and start again`;
            if (!ended.output.includes(said)) throw new Error(`${what}: the ${nth} start said: ${ended.output}`);
          }
          rmSync(lock, { recursive: true, force: true });
        }
        expectEqual(existsSync(elsewhere), false, "a file made where the link leads");
      } finally {
        rmSync(lockedDir, { recursive: true, force: true });
      }
    });
    await check("on a read-only data folder a copy runs and its window says so; a later start says at once it cannot hand over", async () => {
      const roDir = mkdtempSync(join(tmpdir(), "qv-e2e-readonly-"));
      const roEnv = programEnv(roDir);
      const folder = join(roDir, "com.quorvane.desktop");
      const lock = join(folder, "instance.lock");
      // Read-only for root too: the immutable mark (the program runs as whoever runs the checks).
      const immutable = (on, ...paths) => execFileSync("chattr", [on ? "+i" : "-i", ...paths], { stdio: "pipe" });
      let roDriver = null;
      const copies = [];
      try {
        mkdirSync(folder, { mode: 0o700 });
        // Saved without a keyring (the checks' session has no Secret Service): a password in the clear.
        writeFileSync(join(folder, "connections.json"), JSON.stringify({
          activeId: null,
          connections: [{ id: "ro1", nickname: "Read-only", baseUrl: "https://ro.example.com", username: "u", password: "pw-ro" }],
        }), { mode: 0o600 });
        try {
          immutable(true, folder);
        } catch (e) {
          console.log(`     (no read-only folder can be made here, so this check tests nothing: ${String(e.stderr || e.message).trim()})`);
          return;
        }
        // Without a lock file there is no lock to have: the copy runs, and its page says so, and that the
        // password stays in the clear, until the person closes the notices.
        roDriver = await Driver.start(log, roEnv);
        await roDriver.newSession(binary);
        const notices = await roDriver.inPage(`
          const titles = () => [...document.querySelectorAll("[data-sonner-toast] [data-title]")].map((t) => t.textContent);
          const deadline = Date.now() + args[0];
          while (titles().length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
          return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => ({
            title: t.querySelector("[data-title]")?.textContent, description: t.querySelector("[data-description]")?.textContent,
            closes: !!t.querySelector("[data-close-button]") }));`, 15000 * PATIENCE);
        const byTitle = Object.fromEntries(notices.map((n) => [n.title, n]));
        const noLock = byTitle["Running without the data folder's lock"];
        const secrets = byTitle["Passwords are kept in connections.json in the clear"];
        if (!noLock || !secrets) throw new Error(`the notices shown: ${JSON.stringify(notices)}`);
        if (!noLock.description.startsWith(`The lock file ${lock} cannot be made: `)) throw new Error(`the lock's notice: ${noLock.description}`);
        if (!secrets.description.endsWith(", so passwords and sign-in tokens stay in connections.json, readable only by your user. " +
          "They move to the keyring at a later start that has one.")) throw new Error(`the keyring's notice: ${secrets.description}`);
        expectEqual([noLock.closes, secrets.closes], [true, true], "the notices' close buttons");
        await roDriver.stop();
        roDriver = null;

        // With a lock file the lock is taken through a read-only descriptor, but no socket can be made
        // beside it: a later start says so in its window at once, instead of waiting out its patience.
        immutable(false, folder);
        writeFileSync(lock, "", { mode: 0o600 });
        immutable(true, lock, folder);
        const first = startPlain(binary, roEnv);
        copies.push(first);
        await until("the first copy's window", () => windowsOf(first.child.pid).length > 0, 15000);
        const before = shownWindows();
        const second = startPlain(binary, roEnv);
        copies.push(second);
        // Well short of the 15 s a start waits for a copy that is starting or closing.
        await until("the second start's window", () => shownWindows().some((w) => !before.includes(w)), 2500);
        expectEqual(second.child.exitCode, null, "the second start ended before its window was closed");
        closeDialogWithEscape(before, "refusal");
        const ended = await endedWithin(second, 15000);
        if (!ended) throw new Error("the second start runs");
        expectEqual(ended.code, 1, `the second start's exit code (${ended.output})`);
        if (!ended.output.includes("[instance] another copy of the program runs on this data folder, but it could make no socket"))
          throw new Error(`the second start said: ${ended.output}`);
        expectEqual(running(first.child.pid), true, "the first copy runs on");
      } finally {
        await roDriver?.stop();
        for (const c of copies) if (c.child.exitCode === null && c.child.signalCode === null) c.child.kill("SIGTERM");
        await Promise.all(copies.map((c) => c.ended));
        try {
          immutable(false, folder, ...(existsSync(lock) ? [lock] : []));
        } catch {
          // never made immutable
        }
        rmSync(roDir, { recursive: true, force: true });
      }
    });
  } finally {
    // A check that failed midway leaves the program to end here, with its page or without.
    if (pid && running(pid)) process.kill(pid, "SIGKILL");
    await mcp?.close().catch(() => {});
    fake?.stop();
    await driver?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}
