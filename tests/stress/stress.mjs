// Stress runs of the real program (see README.md beside this file): RUNS times, the README's demo and the
// three connection wizards driven through the page as a person would, each run in a program of its own
// under WebKitWebDriver, while the load average is read every five seconds. It counts the page's deaths
// from the program's own "[shell]" lines (the recovery reloads the page, so the window may not show them),
// and keeps, for each, the kernel's line and a backtrace of every core file the run left.
//
//   node tests/stress/stress.mjs <quorvane binary> <qv-fake-oracle> <output folder> <runs>
//
// Start it with core dumps on (`ulimit -c unlimited`): the page's process inherits the limit and the working
// folder from the program, and the program both from the driver, which runs in the run's folder.
import { spawn } from "node:child_process";
import { appendFileSync, mkdirSync, openSync, readFileSync, readdirSync, readlinkSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Driver } from "../e2e/webdriver.mjs";
import { PREFIX, atpServerFields } from "../e2e/checks/ui_workbench.mjs";
import { KEY, childrenOf, keyboard, programEnv, running, startFakeOracle, until } from "../e2e/checks/support.mjs";
import { backtraces, kernelLines, kernelMark } from "./cores.mjs";

const [binaryArg, fakeArg, outArg, runsArg] = process.argv.slice(2);
const binary = realpathSync(binaryArg);
const fakeBinary = realpathSync(fakeArg);
const out = realpathSync(outArg);
const runs = Number(runsArg ?? 20);
// With ROWS set, each run also pages a result of that many rows into the grid of a new tab and closes it
// (as bench/startup.sh does): the page's process then passes its memory budget while it compiles.
const bigRows = Number(process.env.ROWS ?? 0);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const DEATH = /^\[shell\] the page's process (crashed|was ended)$/gm;
const DEMO_ROWS = "75 of 75";

// The load average over one minute, read every five seconds while `fn` runs.
async function withLoadReadings(fn) {
  const readings = [];
  const read = () => readings.push(Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]));
  read();
  const timer = setInterval(read, 5000);
  try {
    return { result: await fn(), readings };
  } finally {
    clearInterval(timer);
    read();
  }
}

const programOf = (driver) =>
  childrenOf(driver.child.pid).find((p) => {
    try {
      return readlinkSync(`/proc/${p}/exe`) === binary;
    } catch {
      return false;
    }
  });

// The steps of one run, each a function of the page session; they stop at the first that fails.
function steps(driver, fakeUrl) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  const { type } = keyboard(driver);
  const grid = `document.querySelector("[role=grid][aria-label=Results]")`;
  const count = `document.querySelector("[data-testid=row-count]")?.textContent`;
  // Run, then scroll the grid to its end until every row has come in.
  const runAndScroll = () =>
    inPage(`const before = ${count};
      await qv.press("button", "Run", () => document);
      await qv.waitFor("the first page", () => { const c = ${count}; return c && c !== before && /^20 of/.test(c); }, 30000);
      await qv.waitFor("every row after scrolling to the end", () => {
        const g = ${grid};
        g.scrollTop = g.scrollHeight;
        return ${count} === args[0];
      }, 30000);
      for (let i = 0; i < 10; i++) {
        const g = ${grid};
        g.scrollTop = i % 2 ? g.scrollHeight : 0;
        await qv.sleep(100);
      }`, DEMO_ROWS);
  // A table of `rows` rows on the connection `nickname`, a new tab's run over it paged to the end by
  // scrolling, the tab closed.
  const tabs = `const tabs = () => document.querySelectorAll("[role=tablist][aria-label='Query tabs'] [role=tab]");`;
  const bigResult = async (rows, nickname) => {
    await inPage(`${tabs}
      const invoke = async (cmd, a) => {
        const reply = await window.__QV_TEST__.invoke(cmd, a);
        if (!reply.ok) throw new Error(cmd + ": " + JSON.stringify(reply.error));
        return reply.value;
      };
      const id = (await invoke("list_connections", {})).connections.find((c) => c.nickname === args[1]).id;
      const table = (sql) => invoke("execute_sql", { sql, params: [], connectionId: id });
      await table("create table STRESS_ROWS (ID number, NAME varchar2(40), CREATED date, AMOUNT number, NOTE varchar2(80))");
      await table("insert into STRESS_ROWS with recursive c(x) as (select 1 union all select x + 1 from c where x < " + args[0] +
        ") select x, 'name ' || x, date('2024-01-01', '+' || (x % 365) || ' days'), x * 1.25, 'a note on row ' || x from c");
      await qv.press("button", "New query", () => document);
      await qv.waitFor("the new tab", () => tabs().length === 2);
      await qv.focusEditor();
      const data = new DataTransfer();
      data.setData("text/plain", "select * from STRESS_ROWS");
      document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      await qv.waitFor("the statement in the editor", () =>
        qv.text(document.querySelector(".monaco-editor .view-lines")).includes("STRESS_ROWS"));
      await qv.press("button", "Run", () => document);`, rows, nickname);
    // In turns shorter than the driver's script timeout, each saying how far it got.
    for (let turn = 1; ; turn++) {
      const now = await inPage(`const end = Date.now() + 60000;
        while (Date.now() < end) {
          const g = ${grid};
          if (g) g.scrollTop = g.scrollHeight;
          if (${count} === args[0] + " of " + args[0]) return "all";
          await qv.sleep(50);
        }
        return ${count};`, rows);
      if (now === "all") break;
      if (turn === 10) throw new Error(`after ten minutes of scrolling the grid says ${now}`);
    }
    await inPage(`${tabs}
      await qv.press("button", "Close " + tabs()[1].textContent.trim(), () => document);
      await qv.waitFor("the first tab alone", () => tabs().length === 1);`);
  };
  // From a server step whose test passed to the closed wizard, for the connection named args[1].
  const FINISH_WIZARD = `await qv.press("button", "Next");
    await qv.seen("the options step", "Finishing touches");
    await qv.press("button", "Next");
    await qv.press("button", "Create Connection");
    await qv.seen("the success page", args[1] + " is saved and ready.");
    await qv.press("button", "Done");
    await qv.waitFor("the wizard to close", () => !qv.dialog());`;
  const fusion = [["Nickname", "Demo Fusion"], ["Base URL", fakeUrl], ["Username", "ADMIN"], ["Password", "Welcome1"]];
  const oic = [["Nickname", "Demo OIC"], ["Instance URL", fakeUrl], ["Username", "ADMIN"]];
  return [
    ["the page is up", () => until("the page's test hook", () =>
      driver.inPage(`const t = window.__QV_TEST__; return t && typeof t.readyAt === "number";`))],
    ["Autonomous Database wizard", () =>
      inPage(`await qv.createAtpConnection(args[0], args[1], [], 30000);`, atpServerFields("Demo ADB", fakeUrl), "Demo ADB")],
    ["Params: date_from and date_to typed", async () => {
      await inPage(`const bar = () => document.querySelector("nav[aria-label='Activity bar']");
        if (qv.find("button", "Params", bar())?.getAttribute("aria-pressed") !== "true") await qv.press("button", "Params", bar);
        await qv.waitFor("the date_from field", () => document.querySelector("input[aria-label=date_from]"));`);
      for (const [name, value] of [["date_from", "2024-01-01"], ["date_to", "2025-12-31"]]) {
        await inPage(`const input = document.querySelector("input[aria-label=" + args[0] + "]");
          input.focus();
          input.select();
          await qv.waitFor("the field's focus", () => document.activeElement === input);`, name);
        await type(value);
        await inPage(`await qv.waitFor("the typed value", () => document.querySelector("input[aria-label=" + args[0] + "]").value === args[1]);`,
          name, value);
      }
    }],
    ["Run on the database and scroll the grid", runAndScroll],
    ...(bigRows > 0 ? [[`${bigRows} rows paged in and their tab closed`, () => bigResult(bigRows, "Demo ADB")]] : []),
    ["Fusion wizard", () =>
      inPage(`await qv.wizardServerStep("Fusion", args[0], 30000);
        ${FINISH_WIZARD}`, fusion, "Demo Fusion")],
    ["Run on the pod and scroll the grid", runAndScroll],
    ["Integration Cloud wizard: a wrong password, then the right one", () =>
      inPage(`const status = () => qv.text(document.querySelector("[role=dialog] [role=status]"));
        const outcome = async () => {
          const before = status();
          await qv.press("button", "Test Connection");
          await qv.waitFor("the test's outcome", () => status() !== before && /^(Connected|Connection failed)/.test(status()), 30000);
          return status();
        };
        await qv.press("button", "New", () => document);
        await qv.waitFor("the wizard", qv.dialog);
        await qv.press("radio", "Integration Cloud");
        await qv.press("button", "Next");
        for (const [label, value] of args[0]) await qv.fill(label, value);
        await qv.fill("Password", "wrong");
        if (!(await outcome()).includes("(401)")) throw new Error("the wrong password: " + status());
        await qv.fill("Password", "Welcome1");
        if (!(await outcome()).startsWith("Connected")) throw new Error("the right password: " + status());
        ${FINISH_WIZARD}`, oic, "Demo OIC")],
  ];
}

// The most private memory a page process of `pid` held at any reading, in MiB: the measure the memory
// budget of src/platform/page_memory.cpp acts on (above 120 MiB it drops caches every second).
function pageMemoryWatch(pid) {
  let most = 0;
  const read = () => {
    for (const child of childrenOf(pid())) {
      try {
        if (!readFileSync(`/proc/${child}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
        const rollup = readFileSync(`/proc/${child}/smaps_rollup`, "utf8");
        const kib = [...rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+)/gm)].reduce((n, m) => n + Number(m[1]), 0);
        most = Math.max(most, Math.round(kib / 1024));
      } catch {
        // gone meanwhile
      }
    }
  };
  const timer = setInterval(() => pid() && read(), 2000);
  return () => {
    clearInterval(timer);
    return most;
  };
}

// What the page showed when a step failed: failed.png in the run's folder, and the open dialog's status
// line (a wizard's test still under way reads differently from one that failed) in the outcome.
async function keepFailedPage(driver, dir, outcome) {
  try {
    outcome.pageStatus = await driver.inPage(`return document.querySelector("[role=dialog] [role=status]")?.textContent ?? null;`);
    writeFileSync(join(dir, "failed.png"), await driver.screenshot());
  } catch (e) {
    outcome.pageStatus = `not read: ${e.message}`;
  }
}

// One run in a folder of its own; resolves with what it saw.
async function oneRun(index) {
  const dir = join(out, `run-${String(index).padStart(2, "0")}`);
  mkdirSync(dir, { recursive: true });
  process.chdir(dir); // the driver, the program and the page's process start here: their cores land here
  const logPath = join(dir, "program.log");
  const log = openSync(logPath, "w");
  const env = programEnv(join(dir, "data"));
  const mark = kernelMark();
  const outcome = { run: index, steps: [], failed: null };
  let fake = null;
  let driver = null;
  let pid = null;
  let closingAt = null; // the log's length when the close was asked: later deaths are the close's own
  const pageMemory = pageMemoryWatch(() => pid);
  const { readings } = await withLoadReadings(async () => {
    try {
      fake = await startFakeOracle(fakeBinary, join(dir, "data"));
      driver = await Driver.start(log, env);
      await driver.newSession(binary);
      pid = await until("the program's process", () => programOf(driver), 5000);
      for (const [name, step] of steps(driver, fake.url)) {
        const started = Date.now();
        try {
          await step();
          outcome.steps.push([name, Date.now() - started]);
        } catch (e) {
          outcome.failed = `${name}: ${e.message}`;
          await keepFailedPage(driver, dir, outcome);
          break;
        }
      }
      if (!outcome.failed) {
        closingAt = readFileSync(logPath, "utf8").length;
        await driver.inPage("return await window.__QV_TEST__.invoke('shell:window_close', {});").catch(() => {});
        await until("the program to end", () => !running(pid), 15000).catch(() => {});
      } else {
        await sleep(5000); // the recovery's reload, and its lines
      }
    } catch (e) {
      outcome.failed ??= `start: ${e.message}`;
    } finally {
      closingAt ??= readFileSync(logPath, "utf8").length;
      if (pid && running(pid)) process.kill(pid, "SIGTERM");
      await driver?.stop();
      fake?.stop();
    }
  });
  outcome.pageMiB = pageMemory();
  const output = readFileSync(logPath, "utf8");
  outcome.deaths = [...output.slice(0, closingAt).matchAll(DEATH)].map((m) => m[0]);
  outcome.deathsAtClose = [...output.slice(closingAt).matchAll(DEATH)].map((m) => m[0]);
  outcome.kernel = kernelLines(mark);
  outcome.cores = backtraces(dir);
  outcome.load = { min: Math.min(...readings), max: Math.max(...readings),
    mean: Number((readings.reduce((a, b) => a + b, 0) / readings.length).toFixed(1)) };
  return outcome;
}

const summary = join(out, "summary.jsonl");
writeFileSync(summary, "");
let deaths = 0;
for (let i = 1; i <= runs; i++) {
  const started = Date.now();
  const o = await oneRun(i);
  o.seconds = Math.round((Date.now() - started) / 1000);
  appendFileSync(summary, JSON.stringify(o) + "\n");
  deaths += o.deaths.length;
  const load = `load ${o.load.min}–${o.load.max} (mean ${o.load.mean}), page at most ${o.pageMiB} MiB`;
  console.log(`run ${i}: ${o.deaths.length} page death(s), ${o.cores.length} core(s), ${load}, ${o.seconds} s` +
    (o.failed ? `; stopped at ${o.failed} (the dialog's status: ${JSON.stringify(o.pageStatus)})` : "; every step done"));
  for (const line of [...o.deaths, ...o.deathsAtClose.map((d) => `${d} (while closing)`), ...o.kernel]) console.log(`  ${line}`);
  for (const core of o.cores) console.log(`  core ${core.file}: ${core.program}\n    ${core.top.join("\n    ")}`);
}
const all = readFileSync(summary, "utf8").trim().split("\n").map((l) => JSON.parse(l));
const target = Number(process.env.QV_STRESS_LOAD ?? 0);
const loaded = all.filter((o) => o.load.min >= target);
console.log(`${deaths} page death(s) in ${runs} run(s); load average per run from ${Math.min(...all.map((o) => o.load.min))} ` +
  `to ${Math.max(...all.map((o) => o.load.max))}, runs' means ${all.map((o) => o.load.mean).join(" ")}`);
console.log(`at a load average of ${target} or more throughout: ${loaded.reduce((n, o) => n + o.deaths.length, 0)} ` +
  `page death(s) in ${loaded.length} run(s)`);
console.log(`details: ${summary}`);
process.exit(0);
