// A tab runs a statement once however it is asked, through the real program with real input on the
// display, against the ORDS stand-in that logs each statement it gets (on an Autonomous Database a DML
// asked twice would change the data twice): Run clicked on a busy page and Ctrl+Enter right after it,
// and the run keys and Run pressed again while the database works on the statement.
import { HELPERS, display } from "./ui_late_keys.mjs";
import { PREFIX, atpServerFields } from "./ui_workbench.mjs";
import { startFakeOracle, until } from "./support.mjs";

const NICKNAME = "Run once ORDS";
// The stand-in answers this long after each request: a run is under way that long.
const ANSWER_DELAY_MS = 1500;
// How long the page's main thread is held from the first key on: the click on Run overtakes the keys.
const BUSY_MS = 2000;
const CLICKED_SQL = "select 31 as n from dual";
const KEYED_SQL = "select 32 as n from dual";

export async function runOnceChecks({ check, driver, expectEqual, dataDir, fakeBinary }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + HELPERS + body, ...args);
  let fake = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "run-once.db", control: true, extra: ["--answer-delay", String(ANSWER_DELAY_MS)] });
    const got = async (sql) => (await (await fetch(`${fake.control}/log`)).json()).statements.filter((s) => s.includes(sql)).length;
    // The run's row in the grid, then long enough for a second run asked for to have reached the stand-in.
    const ranOnce = async (sql, runs) => {
      await until("the statement at the stand-in", async () => (await got(sql)) >= runs, 20000);
      await inPage(`await qv.waitFor("the run's row", () => !lk.runButton().disabled && document.querySelector("[data-testid=row-count]")?.textContent === "1 of 1", 20000);`);
      await new Promise((r) => setTimeout(r, ANSWER_DELAY_MS + 500));
      expectEqual(await got(sql), runs, `how often the stand-in got "${sql}"`);
    };
    let connected = null;
    // The connection both checks run on, made by the first that needs it.
    const connect = () => (connected ??= inPage(`await qv.createAtpConnection(args[0], args[1]);`, atpServerFields(NICKNAME, fake.url), NICKNAME));
    // A new tab shown, the keyboard in its editor, and where Run is.
    const newTab = async () => {
      await connect();
      return inPage(`const count = lk.tabs().length;
      lk.strip().querySelector("button[aria-label='New query']").click();
      await qv.waitFor("a new tab", () => lk.tabs().length === count + 1);
      await qv.focusEditor();
      await qv.waitFor("an empty editor", () => lk.lines().join("") === "");
      await qv.waitFor("Run enabled", () => !lk.runButton()?.disabled, 20000);
      return { width: innerWidth, height: innerHeight, run: lk.middle(lk.runButton()) };`);
    };

    await check("Run clicked on a busy page and Ctrl+Enter right after it send the statement once", async () => {
      const page = await newTab();
      const input = display(page);
      await inPage(`lk.busyFromNextKey(args[0]);`, BUSY_MS);
      input.type(CLICKED_SQL);
      input.click(page.run);
      input.key("ctrl+Return");
      await ranOnce(CLICKED_SQL, 1);
      const presses = await inPage(`return window.__pressesBeforeClick;`);
      if (presses >= CLICKED_SQL.length) throw new Error(`the click overtook no key (${presses} of ${CLICKED_SQL.length} came before it)`);
      expectEqual(await inPage(`return lk.lines();`), [CLICKED_SQL], "the editor's text");
    });

    await check("the run keys and Run pressed again while the statement runs join its run; after it, a run key and Run pressed by the keyboard run again", async () => {
      const page = await newTab();
      const input = display(page);
      input.type(KEYED_SQL);
      await inPage(`await qv.waitFor("the text typed", () => lk.lines().join("") === args[0], 10000);`, KEYED_SQL);
      input.key("ctrl+Return");
      await until("the statement at the stand-in", async () => (await got(KEYED_SQL)) === 1, 20000);
      input.key("ctrl+Return");
      input.key("ctrl+shift+Return");
      input.click(page.run);
      await ranOnce(KEYED_SQL, 1);
      input.key("ctrl+Return");
      await ranOnce(KEYED_SQL, 2);
      // Run pressed by the keyboard, and a run key while its statement runs.
      await inPage(`lk.runButton().focus();`);
      input.key("Return");
      await until("the statement at the stand-in", async () => (await got(KEYED_SQL)) === 3, 20000);
      await inPage(`await qv.focusEditor();`);
      input.key("ctrl+Return");
      await ranOnce(KEYED_SQL, 3);
    });
  } finally {
    fake?.stop();
  }
}
