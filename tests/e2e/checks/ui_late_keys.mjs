// Keys typed just before a click while the page is busy, through the real program and real input on the
// display: the window hands the page keys and clicks through separate queues, so a click reaches a busy
// page ahead of keys typed before it. Every key typed into the editor stays in its tab, at its place, in
// the page and in the session's buffer on disk, and the tab clicked gets only the keys typed after the
// click; every key typed into the terminal reaches the shell, and none the editor clicked; a click on
// Run runs the text with every key typed before it.
import { join } from "node:path";
import { ok, readWritten, startFakeOracle, tool } from "./support.mjs";
import { mainWindow } from "./ui_wizard.mjs";
import { PREFIX, atpServerFields } from "./ui_workbench.mjs";

// How long the page's main thread is held from the first key on: the other keys and the click are all
// made meanwhile, so they all wait in the window's queues, and the click overtakes every key but the first.
const BUSY_MS = 2000;

// Run clicked at the end of a statement typed while the page is busy: a run that overtakes its last keys
// sends "select 12 as n from d" or less.
const RUN_NICKNAME = "Late run ORDS";
const RUN_SQL = "select 12 as n from dual";

// The clicks after keys: a tab of another statement shown right after Run, statements typed at about 33
// keys a second (a key every 30 ms) on a page held 40 ms of every turn, and a close clicked after keys.
const CLICKS_NICKNAME = "Late clicks ORDS";
const OTHER_TAB_SQL = "select 'qv_second_tab' as b from dual";
const FAST_DELAY_MS = 30;
const LOADED_MS = 40;
const FAST_SQL = ["select 101 as n from dual where 1 = 1", "select 202 as n from dual where 2 = 2", "select 303 as n from dual where 3 = 3"];
const CLOSE_SQL = "select 5 from dual";

// Runs in the page: the query tabs, the shown editor's lines, and a point at the middle of an element.
function lateKeyHelpers() {
  const strip = () => document.querySelector("[role=tablist][aria-label='Query tabs']");
  const tabs = () => [...(strip()?.querySelectorAll("[role=tab]") ?? [])];
  const selected = (tab) => tab.getAttribute("aria-selected") === "true";
  const lines = () =>
    [...document.querySelectorAll("[data-region=Editor] .view-line")]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, " "));
  const middle = (el) => {
    const box = el.getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  };
  // The next key pressed holds the page's main thread for `ms`. The key presses (modifiers aside) that
  // reach the page before the next click are counted: fewer than were typed before it, and the click
  // went ahead of the others.
  const busyFromNextKey = (ms) => {
    for (const [type, probe] of window.__lateKeyProbes ?? []) removeEventListener(type, probe, { capture: true });
    window.__pressesBeforeClick = 0;
    let busy = true;
    let clicked = false;
    const onKey = (e) => {
      if (["Shift", "Control", "Alt", "Meta"].includes(e.key)) return;
      if (!clicked) window.__pressesBeforeClick++;
      if (!busy) return;
      busy = false;
      const end = performance.now() + ms;
      while (performance.now() < end);
    };
    window.__lateKeyProbes = [["keydown", onKey], ["pointerdown", () => (clicked = true)]];
    for (const [type, probe] of window.__lateKeyProbes) addEventListener(type, probe, { capture: true });
  };
  // The page as on a loaded machine: its main thread held `ms` of every turn until `stopBusy`.
  const keepBusy = (ms) => {
    clearInterval(window.__busyTurns);
    window.__busyTurns = setInterval(() => {
      const end = performance.now() + ms;
      while (performance.now() < end);
    }, 0);
  };
  const stopBusy = () => clearInterval(window.__busyTurns);
  const runButton = () => document.querySelector("[role=toolbar][aria-label=Query] button[aria-label=Run]");
  return { strip, tabs, selected, lines, middle, busyFromNextKey, keepBusy, stopBusy, runButton };
}

export const HELPERS = `const lk = (${lateKeyHelpers})();\n`;

// Real input on the display, into the program's window of the page's size (letters every key map has,
// so the map stays); `double` clicks twice within the double-click time; `clicks` clicks at each point in
// turn as fast as the display takes them; `type` takes a delay between keys (5 ms: 200 keys a second).
export function display(page) {
  const main = mainWindow(page.width, page.height);
  tool("xdotool", ["windowfocus", "--sync", main.id]);
  const click = ([x, y], times = 1) =>
    tool("xdotool", ["mousemove", String(main.x + x), String(main.y + y), "click", "--repeat", String(times), "--delay", "80", "1"]);
  return {
    type: (text, delay = 5) => tool("xdotool", ["type", "--delay", String(delay), text]),
    key: (name) => tool("xdotool", ["key", name]),
    click,
    double: (at) => click(at, 2),
    clicks: (points) => tool("xdotool", points.flatMap(([x, y]) => ["mousemove", String(main.x + x), String(main.y + y), "click", "1"])),
  };
}

// The text of the tab titled `title` as the session keeps it on disk (read as a restart would, but
// without loading the session, which the page does only as it starts).
export function sessionText(dataDir, title) {
  const record = readWritten(join(dataDir, "com.quorvane.desktop", "session.json"));
  const id = record === null ? null : JSON.parse(record).tabs?.find((t) => t.title === title)?.id;
  return id ? readWritten(join(dataDir, "com.quorvane.desktop", "session", `${id}.sql`)) : null;
}

export async function lateKeyChecks({ check, driver, invoke, expectEqual, until, dataDir, fakeBinary }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + HELPERS + body, ...args);
  const onDisk = (title) => sessionText(dataDir, title);

  await check("keys typed into the editor just before a click on another tab stay in their tab while the page is busy", async () => {
    // Two new tabs, the first shown with the keyboard in its editor and the second in view beside it.
    const page = await inPage(`const count = lk.tabs().length;
      for (const n of [1, 2]) {
        lk.strip().querySelector("button[aria-label='New query']").click();
        await qv.waitFor("a new tab", () => lk.tabs().length === count + n);
      }
      const [first, second] = lk.tabs().slice(count);
      first.click();
      await qv.waitFor("the first tab shown", () => lk.selected(first));
      lk.strip().scrollLeft = lk.strip().scrollWidth;
      await qv.focusEditor();
      await qv.waitFor("an empty editor", () => lk.lines().join("") === "");
      return { width: innerWidth, height: innerHeight, titles: [qv.text(first), qv.text(second)], second: lk.middle(second) };`);
    const input = display(page);
    await inPage(`lk.busyFromNextKey(args[0]);`, BUSY_MS);
    input.type("/* HUMAN d100 */");
    input.key("Return");
    input.type("select (1");
    input.key("BackSpace");
    input.type("2)");
    input.click(page.second);
    // Typed after the click, so handed to the page after every key before it: once it shows, all have come.
    input.type("x");
    const [presses, second] = await inPage(`const second = lk.tabs().find((t) => qv.text(t) === args[0]);
      await qv.waitFor("the second tab shown", () => lk.selected(second));
      await qv.waitFor("the key typed after the click", () => lk.lines().join("") !== "", 15000);
      return [window.__pressesBeforeClick, lk.lines()];`, page.titles[1]);
    // "(" closed itself and ")" went over the one it put in; Enter and Backspace did what they do.
    const expected = "/* HUMAN d100 */\nselect (2)";
    // 26 characters, Backspace, "2" and ")" typed before the click.
    if (presses >= 29) throw new Error(`the click overtook no key (${presses} of 29 came before it)`);
    expectEqual(second, ["x"], "the second tab's text");
    const first = await inPage(`const first = lk.tabs().find((t) => qv.text(t) === args[0]);
      first.click();
      await qv.waitFor("the first tab shown", () => lk.selected(first));
      return await qv.waitFor("its text", () => lk.lines().length === 2 && lk.lines());`, page.titles[0]);
    expectEqual(first.join("\n"), expected, "the first tab's text");
    // The session is saved a moment after the last change.
    let saved = null;
    await until("the first tab's text on disk", () => (saved = onDisk(page.titles[0])) === expected, 5000).catch(() => {});
    await until("the second tab's text on disk", () => onDisk(page.titles[1]) === "x", 5000).catch(() => {});
    expectEqual([saved, onDisk(page.titles[1])], [expected, "x"], "the tabs' texts on disk");
  });

  await check("keys typed into the terminal just before a click on the editor reach the shell while the page is busy", async () => {
    const tab = await driver.request("POST", `/session/${driver.session}/element`, {
      using: "xpath",
      value: "//*[@aria-label='Bottom panel tabs']/*[@role='tab'][normalize-space()='Terminal']",
    });
    await driver.request("POST", `/session/${driver.session}/element/${Object.values(tab)[0]}/click`, {});
    const page = await inPage(`await qv.waitFor("the emulator", () => document.querySelector("[data-region=Terminal] .xterm-rows")?.getClientRects().length);
      await qv.waitFor("the shell's first output", () => window.__QV_TEST__.events.some((e) => e.name === "terminal://output"), 10000);
      const area = document.querySelector("[data-region=Terminal] .xterm-helper-textarea");
      area.focus();
      await qv.waitFor("the terminal's focus", () => document.activeElement === area);
      return { width: innerWidth, height: innerHeight, editor: lk.middle(document.querySelector("[data-region=Editor]")), text: lk.lines() };`);
    const input = display(page);
    await inPage(`lk.busyFromNextKey(args[0]);`, BUSY_MS);
    input.type(`echo late""keys`);
    input.key("Return");
    input.click(page.editor);
    const outcome = await inPage(`const rows = () => [...document.querySelectorAll("[data-region=Terminal] .xterm-rows > div")].map((r) => r.textContent.replace(/\\u00a0/g, " ").trimEnd());
      await qv.waitFor("the editor's focus", () => document.activeElement?.closest("[data-region=Editor]"));
      try {
        await qv.waitFor("the shell's answer", () => rows().includes("latekeys"), 10000);
      } catch (e) {
        throw new Error(e.message + ", the screen: " + JSON.stringify(rows().filter(Boolean)));
      }
      await qv.sleep(300);
      return { presses: window.__pressesBeforeClick, text: lk.lines() };`);
    const typed = `echo late""keys`.length + 1;
    if (outcome.presses >= typed) throw new Error(`the click overtook no key (${outcome.presses} of ${typed} came before it)`);
    expectEqual(outcome.text, page.text, "the editor's text");
  });
  await check("a click on Run while the page is busy runs the text with every key typed before it", async () => {
    const fake = await startFakeOracle(fakeBinary, dataDir, { db: "late-run.db" });
    try {
      await inPage(`await qv.createAtpConnection(args[0], args[1]);`, atpServerFields(RUN_NICKNAME, fake.url), RUN_NICKNAME);
      const page = await inPage(`const count = lk.tabs().length;
        lk.strip().querySelector("button[aria-label='New query']").click();
        await qv.waitFor("a new tab", () => lk.tabs().length === count + 1);
        await qv.focusEditor();
        await qv.waitFor("an empty editor", () => lk.lines().join("") === "");
        const run = await qv.waitFor("Run enabled", () => {
          const b = document.querySelector("[role=toolbar][aria-label=Query] button[aria-label=Run]");
          return b && !b.disabled && b;
        });
        return { width: innerWidth, height: innerHeight, run: lk.middle(run) };`);
      const input = display(page);
      await inPage(`lk.busyFromNextKey(args[0]);`, BUSY_MS);
      input.type(RUN_SQL);
      input.click(page.run);
      const ran = await until("the run's record", async () => {
        const entries = (await ok(invoke, "history_list", {})).filter((e) => e.connectionName === RUN_NICKNAME);
        return entries.length > 0 && entries;
      }, 20000);
      const presses = await inPage(`return window.__pressesBeforeClick;`);
      if (presses >= RUN_SQL.length) throw new Error(`the click overtook no key (${presses} of ${RUN_SQL.length} came before it)`);
      expectEqual(ran.map((e) => [e.sql, e.error, e.rowCount, e.runs]), [[RUN_SQL, null, 1, 1]], "the run recorded");
      expectEqual(await inPage(`return lk.lines();`), [RUN_SQL], "the editor's text");
    } finally {
      fake.stop();
    }
  });

  // The clicks that act on the keys typed before them, against the ORDS stand-in: what the database got is
  // in the history (one entry per statement sent, with how often it ran).
  const fake = await startFakeOracle(fakeBinary, dataDir, { db: "late-clicks.db" });
  try {
    const runs = async () => (await ok(invoke, "history_list", {})).filter((e) => e.connectionName === CLICKS_NICKNAME);
    const ranSince = (before) => until("the run's record", async () => {
      const entries = await runs();
      const total = entries.reduce((n, e) => n + e.runs, 0);
      return total > before && entries;
    }, 20000);
    const runCount = async () => (await runs()).reduce((n, e) => n + e.runs, 0);
    // A new tab shown, holding `text` (typed while the page is free), the keyboard in its editor.
    const tabWith = async (text) => {
      const page = await inPage(`const count = lk.tabs().length;
        lk.strip().querySelector("button[aria-label='New query']").click();
        await qv.waitFor("a new tab", () => lk.tabs().length === count + 1);
        await qv.focusEditor();
        await qv.waitFor("an empty editor", () => lk.lines().join("") === "");
        const tab = lk.tabs().find(lk.selected);
        return { width: innerWidth, height: innerHeight, title: qv.text(tab) };`);
      if (text) {
        display(page).type(text);
        await inPage(`await qv.waitFor("the text typed", () => lk.lines().join("\\n") === args[0], 10000);`, text);
      }
      return page;
    };

    await check("Run clicked and another tab clicked right after on a busy page run the clicked tab's text, with every key typed before the click", async () => {
      await inPage(`await qv.createAtpConnection(args[0], args[1]);`, atpServerFields(CLICKS_NICKNAME, fake.url), CLICKS_NICKNAME);
      const other = await tabWith(OTHER_TAB_SQL);
      const page = await tabWith("");
      const points = await inPage(`await qv.waitFor("Run enabled", () => !lk.runButton()?.disabled);
        lk.strip().scrollLeft = lk.strip().scrollWidth;
        return { run: lk.middle(lk.runButton()), other: lk.middle(lk.tabs().find((t) => qv.text(t) === args[0])) };`, other.title);
      const input = display(page);
      const before = await runCount();
      await inPage(`lk.busyFromNextKey(args[0]);`, BUSY_MS);
      input.type(RUN_SQL);
      input.clicks([points.run, points.other]);
      const ran = await ranSince(before);
      const presses = await inPage(`return window.__pressesBeforeClick;`);
      if (presses >= RUN_SQL.length) throw new Error(`the click overtook no key (${presses} of ${RUN_SQL.length} came before it)`);
      // Whatever else might still come.
      await new Promise((r) => setTimeout(r, 1000));
      expectEqual((await runs()).map((e) => [e.sql, e.error, e.runs]), [[RUN_SQL, null, 1]], "what the database got");
      const shown = await inPage(`await qv.waitFor("the other tab shown", () => qv.text(lk.tabs().find(lk.selected)) === args[0]);
        return lk.lines();`, other.title);
      expectEqual(shown, [OTHER_TAB_SQL], "the other tab's text");
    });

    await check("statements typed at more than 30 keys a second on a loaded page run whole when Run is clicked right after", async () => {
      for (const sql of FAST_SQL) {
        const page = await tabWith("");
        const run = await inPage(`await qv.waitFor("Run enabled", () => !lk.runButton()?.disabled, 20000); return lk.middle(lk.runButton());`);
        const input = display(page);
        const before = await runCount();
        await inPage(`lk.keepBusy(args[0]);`, LOADED_MS);
        try {
          input.type(sql, FAST_DELAY_MS);
          input.click(run);
          await ranSince(before);
        } finally {
          await inPage(`lk.stopBusy();`);
        }
      }
      await new Promise((r) => setTimeout(r, 500));
      const got = (await runs()).filter((e) => e.sql !== RUN_SQL).map((e) => [e.sql, e.error, e.runs]);
      expectEqual(got.sort(), FAST_SQL.map((sql) => [sql, null, 1]).sort(), "the statements run");
    });

    await check("keys typed into a clean tab just before a click on its cross on a busy page are asked about, not dropped", async () => {
      const page = await tabWith("");
      const cross = await inPage(`const tab = lk.tabs().find(lk.selected);
        return lk.middle(tab.parentElement.querySelector("button[aria-label^='Close ']"));`);
      const input = display(page);
      await inPage(`lk.busyFromNextKey(args[0]);`, BUSY_MS);
      input.type(CLOSE_SQL);
      input.click(cross);
      const asked = await inPage(`const q = await qv.waitFor("the question", () => document.querySelector("[role=alertdialog]"), 15000);
        return [qv.text(q).startsWith("Save the changes to " + args[0] + "?"), window.__pressesBeforeClick];`, page.title);
      if (asked[1] >= CLOSE_SQL.length) throw new Error(`the click overtook no key (${asked[1]} of ${CLOSE_SQL.length} came before it)`);
      expectEqual(asked[0], true, "the question names the tab");
      input.key("Escape");
      const left = await inPage(`await qv.waitFor("the question to close", () => !document.querySelector("[role=alertdialog]"));
        return [qv.text(lk.tabs().find(lk.selected)), lk.lines()];`);
      expectEqual(left, [page.title, [CLOSE_SQL]], "the tab and its text");
    });
  } finally {
    fake.stop();
  }
}
