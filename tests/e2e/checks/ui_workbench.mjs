// The workbench driven through its own controls: the new-connection wizard against the local ORDS
// stand-in, then a run whose grid pages to the end, then the window in both themes as PNG files, then
// runs with the caret on comments, checked against what reached the stand-in.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { KEY, PATIENCE, keyboard, pngSize, startFakeOracle, until } from "./support.mjs";

const NICKNAME = "Wizard ORDS";
const FORTY_FIVE =
  "with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < 45) select x as n from c";
const WIDTH = 1280;
const HEIGHT = 800;

// Runs in the page (serialised with toString): find controls by role and accessible name or label
// text, wait for them, click them, and type into inputs so that React sees the change.
function pageHelpers(patience) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const text = (el) => (el.textContent ?? "").replace(/\s+/g, " ").trim();
  const nameOf = (el) => el.getAttribute("aria-label") ?? text(el);
  const shown = (el) => el.getClientRects().length > 0;
  const ROLES = { button: "button:not([role]), [role=button]" };
  const dialog = () => document.querySelector("[role=dialog]");
  const find = (role, name, root = document) =>
    [...(root?.querySelectorAll(ROLES[role] ?? `[role=${role}]`) ?? [])].find((el) => shown(el) && nameOf(el) === name);
  async function waitFor(what, fn, ms = 8000) {
    const end = Date.now() + ms * patience;
    for (;;) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(50);
    }
  }
  // Clicks the control once it exists and is enabled.
  async function press(role, name, root = dialog) {
    const el = await waitFor(`${role} "${name}"`, () => {
      const e = find(role, name, root());
      return e && !e.disabled && e.getAttribute("aria-disabled") !== "true" && e;
    });
    el.click();
  }
  // The input inside the <label> whose caption is `label`.
  async function fill(label, value, root = dialog) {
    const input = await waitFor(`field "${label}"`, () =>
      [...(root()?.querySelectorAll("label") ?? [])].find((l) => text(l.querySelector("span") ?? l) === label)
        ?.querySelector("input, textarea"));
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value").set;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }
  const seen = (what, phrase, root = dialog) => waitFor(what, () => text(root() ?? document.body).includes(phrase));
  // Opens the wizard, picks the kind, fills the server step and waits for its test to pass.
  async function wizardServerStep(kind, fields, ms = 8000) {
    await press("button", "New", () => document);
    await waitFor("the wizard", dialog);
    await press("radio", kind);
    await press("button", "Next");
    for (const [label, value] of fields) await fill(label, value);
    await press("button", "Test Connection");
    const status = () => document.querySelector("[role=dialog] [role=status]");
    await waitFor("the test's outcome", () => /Connected|failed/.test(text(status())), ms);
    if (!text(status()).startsWith("Connected")) throw new Error("test: " + text(status()));
  }
  // The whole wizard for an Autonomous Database connection whose server step passes, through to the
  // closed wizard; `switches` names the options step's switches to turn on, `ms` how long its test may take.
  async function createAtpConnection(fields, nickname, switches = [], ms = 8000) {
    await wizardServerStep("Autonomous Database", fields, ms);
    await press("button", "Next");
    await seen("the options step", "Finishing touches");
    for (const name of switches) {
      await press("switch", name);
      await waitFor(`"${name}" on`, () => find("switch", name, dialog())?.getAttribute("aria-checked") === "true");
    }
    await press("button", "Next");
    await seen("the review step", "Set up the instance");
    await press("button", "Create Connection");
    await seen("the success page", nickname + " is saved and ready.");
    await press("button", "Done");
    await waitFor("the wizard to close", () => !dialog());
  }
  // The connections panel's row of `nickname` once its check is over: its glyph and whether it is active.
  const connectionRow = (nickname) =>
    waitFor("the connection's row, checked", () => {
      const b = [...document.querySelectorAll("button[aria-pressed]")]
        .find((x) => text(x.querySelector("span") ?? x) === nickname);
      const glyph = b?.querySelector("[role=img]")?.getAttribute("aria-label");
      return glyph && glyph !== "Checking\u2026" && { glyph, active: b.getAttribute("aria-pressed") };
    });
  // Puts the keyboard's focus into the SQL editor.
  async function focusEditor() {
    const area = await waitFor("the editor", () => document.querySelector(".monaco-editor textarea"));
    area.focus();
    await waitFor("the editor's focus", () => document.activeElement === area);
  }
  return { sleep, text, nameOf, dialog, find, waitFor, press, fill, seen, wizardServerStep, createAtpConnection, connectionRow,
    focusEditor };
}

// The page's waits get the same PATIENCE as the checks' own.
export const PREFIX = `const qv = (${pageHelpers})(${PATIENCE});\n`;

// The wizard's server step for the ORDS stand-in's Autonomous Database sign-in.
export const atpServerFields = (nickname, url) => [
  ["Nickname", nickname],
  ["ORDS Base URL", url],
  ["Username", "ADMIN"],
  ["Password", "Welcome1"],
  ["Schema", "admin"],
];

export async function uiChecks({ check, driver, expectEqual, fakeBinary, dataDir, artifacts }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  const session = () => `/session/${driver.session}`;
  const { chord } = keyboard(driver);
  // Selects all in the editor and pastes `text` over it, as from the clipboard.
  const pasteInEditor = async (text) => {
    await inPage(`await qv.focusEditor();`);
    await chord(KEY.CONTROL, "a");
    await inPage(`const data = new DataTransfer();
      data.setData("text/plain", args[0]);
      document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      // The shown lines run on without their line breaks.
      await qv.waitFor("the text in the editor", () =>
        qv.text(document.querySelector(".monaco-editor .view-lines")).replace(/\\s+/g, "") === args[0].replace(/\\s+/g, ""));`, text);
  };

  let fake = null;
  let created = false;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { control: true });

    await check("the wizard creates an Autonomous Database connection that shows connected", async () => {
      await inPage(`await qv.createAtpConnection(args[0], args[1]);`, atpServerFields(NICKNAME, fake.url), NICKNAME);
      created = true;
      const row = await inPage(`return await qv.connectionRow(args[0]);`, NICKNAME);
      expectEqual(row, { glyph: "Connected", active: "true" }, "the new connection's row");
    });

    await check("a run in the editor pages through 45 rows in the grid; screenshots in both themes", async () => {
      if (!created) throw new Error("no connection from the wizard");
      await pasteInEditor(FORTY_FIVE);
      await chord(KEY.CONTROL, KEY.ENTER);

      const grid = `document.querySelector("[role=grid][aria-label=Results]")`;
      const count = `document.querySelector("[data-testid=row-count]")?.textContent`;
      const first = await inPage(`await qv.waitFor("the first page", () => ${count});
        const g = ${grid};
        const rows = [...g.querySelectorAll("[role=row]")];
        return { count: ${count}, rowCount: g.getAttribute("aria-rowcount"),
          headers: [...rows[0].querySelectorAll("[role=columnheader]")].map(qv.text),
          firstRow: [...rows[1].querySelectorAll("[role=gridcell]")].map(qv.text) };`);
      expectEqual(first, { count: "20 of …", rowCount: "21", headers: ["#", "n"], firstRow: ["1"] }, "first page");

      const all = await inPage(`await qv.waitFor("all rows after scrolling to the end", () => {
          const g = ${grid};
          g.scrollTop = g.scrollHeight;
          return ${count} === "45 of 45";
        }, 15000);
        const g = ${grid};
        g.scrollTop = g.scrollHeight;
        await qv.sleep(100);
        const cells = [...g.querySelectorAll("[role=gridcell]")].map(qv.text);
        return { rowCount: g.getAttribute("aria-rowcount"), last: cells.at(-1), more: !!document.querySelector("[data-testid=load-more]") };`);
      expectEqual(all, { rowCount: "46", last: "45", more: false }, "after scrolling to the end");

      const viewport = await inPage(`return [innerWidth, innerHeight];`);
      if (viewport[0] !== WIDTH || viewport[1] !== HEIGHT) {
        await driver.request("POST", `${session()}/window/rect`, { width: WIDTH, height: HEIGHT });
        await inPage(`await qv.waitFor("a ${WIDTH} x ${HEIGHT} view", () => innerWidth === ${WIDTH} && innerHeight === ${HEIGHT});`);
      }
      const shots = [];
      for (let i = 0; i < 2; i++) {
        const theme = await inPage(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          return document.documentElement.classList.contains("dark") ? "dark" : "light";`);
        const png = await driver.screenshot();
        writeFileSync(join(artifacts, `workbench-${theme}.png`), png);
        shots.push(png);
        expectEqual(pngSize(png), { width: WIDTH, height: HEIGHT }, `${theme} screenshot size`);
        if (i === 0) {
          await inPage(`const label = args[0] === "dark" ? "Light mode" : "Dark mode";
            await qv.press("button", label, () => document.querySelector("nav[aria-label='Activity bar']"));
            await qv.waitFor("the other theme", () => document.documentElement.classList.contains("dark") === (args[0] !== "dark"));`, theme);
        }
      }
      if (shots[0].equals(shots[1])) throw new Error("the theme button left the window's picture unchanged");
    });

    await check("Run with the caret on a comment runs the query above it; comments alone send nothing", async () => {
      if (!created) throw new Error("no connection from the wizard");
      const statements = async () => (await (await fetch(`${fake.control}/log`)).json()).statements;
      // The text in the editor, the caret at its end (on the comment), run with the key.
      const runAtEnd = async (text) => {
        await pasteInEditor(text);
        await chord(KEY.CONTROL, KEY.END);
        await chord(KEY.CONTROL, KEY.ENTER);
      };
      const history = async () => (await inPage(`return await window.__QV_TEST__.invoke("history_list", {});`)).value;
      const shownError = `document.body.textContent.includes("Cannot execute an empty query")`;

      for (const comment of ["/* reviewed */", "-- checked"]) {
        const before = (await statements()).length;
        await runAtEnd(`select 7 as n from dual;\n${comment}`);
        const sent = await until("the query above the comment at the stand-in",
          async () => (await statements()).slice(before).join("\n") || null, 5000);
        if (!sent.includes("select 7 as n from dual") || sent.includes(comment)) throw new Error(`the stand-in got ${JSON.stringify(sent)}`);
        await inPage(`await qv.waitFor("the run's row", () => document.querySelector("[data-testid=row-count]")?.textContent === "1 of 1");`);
      }

      const before = { statements: (await statements()).length, history: await history() };
      await runAtEnd("-- checked\n/* reviewed */");
      await inPage(`await qv.waitFor("nothing to run", () => ${shownError});`);
      await new Promise((r) => setTimeout(r, 500)); // a run sent late would have reached the stand-in by now
      expectEqual((await statements()).length, before.statements, "statements at the stand-in");
      const after = await history();
      expectEqual(after.map((e) => [e.sql, e.runs]), before.history.map((e) => [e.sql, e.runs]), "history entries");
      if (after.some((e) => !e.sql.trim())) throw new Error("a blank history entry");
    });
  } finally {
    fake?.stop();
  }
}
