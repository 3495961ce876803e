// The keyboard after a dialog, through the real program with real input on the display, tried as a new
// user would: typing in the editor, a click that opens a dialog (New, Save, Export), the dialog ended
// (the wizard's Done, the save dialog's Cancel, Escape on the export dialog), and the keys typed right
// after land in the editor at its caret, in the page and in the session on disk. The save dialog's Save
// pressed by the keyboard answers only a moment later: the keys typed meanwhile land in the editor too,
// and the file has the name typed; after a Save that shows a folder, they stay in the dialog. After the
// export dialog's own save dialog, the keys typed at once are the export dialog's, though its export runs
// with every field shut meanwhile.
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { HELPERS, display, sessionText } from "./ui_late_keys.mjs";
import { PREFIX, atpServerFields } from "./ui_workbench.mjs";
import { cancelSaveDialog, shownWindows, startFakeOracle, tool, until } from "./support.mjs";

const NICKNAME = "Dialog keys ORDS";
// The caret stands after "select 1"; each dialog's end is followed by one digit typed there, so the text
// stays a query that runs.
const BEFORE = "select 1 from dual";
const CARET_BACK = " from dual".length;

const EXPORT_NICKNAME = "Export keys ORDS";
// Rows enough for an export of a few pages, a second or more: the keys typed right after its save dialog
// reach the page while it runs, also on a loaded machine.
const EXPORT_ROWS = 100000;
// The row limit typed before each export: over the rows, so that the export runs them all.
const ROW_LIMIT = "900000";
const EXPORT_SQL = `with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < ${EXPORT_ROWS}) select x as n from c order by 1`;

// Runs in the page: a control's middle, the shown editor's focus.
function dialogKeyHelpers() {
  const button = (name, root = document) => [...root.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === name || qv.text(b) === name);
  const toolButton = (name) => button(name, document.querySelector("[role=toolbar][aria-label=Query]"));
  const inEditor = () => Boolean(document.activeElement?.closest("[data-region=Editor]"));
  return { button, toolButton, inEditor };
}

const DIALOG_KEYS = `const dk = (${dialogKeyHelpers})();\n`;

// Runs in the page: the keyboard in the export dialog's row limit, its text selected (typed over next).
const SELECT_ROW_LIMIT = `const field = document.getElementById("export-row-limit");
  field.focus();
  field.select();
  await qv.waitFor("the row limit's keyboard", () => document.activeElement === field);`;

// Runs in the page: a new tab shown with the keyboard in its empty editor; answers the page's size.
const NEW_TAB = `const count = lk.tabs().length;
  lk.strip().querySelector("button[aria-label='New query']").click();
  await qv.waitFor("a new tab", () => lk.tabs().length === count + 1);
  await qv.focusEditor();
  await qv.waitFor("an empty editor", () => lk.lines().join("") === "");
  return { width: innerWidth, height: innerHeight };`;

export async function dialogKeyChecks({ check, driver, expectEqual, dataDir, fakeBinary }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + HELPERS + DIALOG_KEYS + body, ...args);
  let fake = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "dialog-keys.db" });
    // Which part a failure came in.
    let part = "the new tab";
    const inPart = (name) => (part = name);
    async function body() {
      // A new tab with the keyboard in its editor.
      const page = await inPage(`const count = lk.tabs().length;
        lk.strip().querySelector("button[aria-label='New query']").click();
        await qv.waitFor("a new tab", () => lk.tabs().length === count + 1);
        await qv.focusEditor();
        await qv.waitFor("an empty editor", () => lk.lines().join("") === "");
        return { width: innerWidth, height: innerHeight, title: qv.text(lk.tabs().find(lk.selected)), newConnection: lk.middle(dk.button("New")) };`);
      const input = display(page);
      input.type(BEFORE);
      for (let i = 0; i < CARET_BACK; i++) input.key("Left");
      let expected = BEFORE;
      // Types a digit at the caret and waits for it to show where it belongs.
      const typedAfter = async (what, digit) => {
        input.type(digit);
        expected = expected.replace(/^select (\d+)/, (_, n) => `select ${n}${digit}`);
        const [lines, focused] = await inPage(`await qv.waitFor("the key typed", () => lk.lines().join("\\n") === args[0], 5000).catch(() => null);
          return [lk.lines(), dk.inEditor()];`, expected);
        expectEqual([lines, focused], [[expected], true], `after ${what}`);
      };
      await inPage(`await qv.waitFor("the text typed", () => lk.lines().join("") === args[0], 5000);`, BEFORE);

      // The wizard, opened by a click on New and ended by a click on Done.
      inPart("the wizard");
      input.click(page.newConnection);
      const done = await inPage(`await qv.waitFor("the wizard", qv.dialog);
        await qv.press("radio", "Autonomous Database");
        await qv.press("button", "Next");
        for (const [label, value] of args[0]) await qv.fill(label, value);
        await qv.press("button", "Test Connection");
        const status = () => qv.text(qv.dialog().querySelector("[role=status]") ?? qv.dialog());
        await qv.waitFor("the test's outcome", () => /Connected|failed/.test(status()), 15000);
        if (!status().startsWith("Connected")) throw new Error("test: " + status());
        await qv.press("button", "Next");
        await qv.seen("the options step", "Finishing touches");
        await qv.press("button", "Next");
        await qv.seen("the review step", "Set up the instance");
        await qv.press("button", "Create Connection");
        await qv.seen("the success page", args[1] + " is saved and ready.");
        return lk.middle(await qv.waitFor("Done", () => dk.button("Done", qv.dialog())));`, atpServerFields(NICKNAME, fake.url), NICKNAME);
      input.click(done);
      await typedAfter("the wizard's Done", "2");

      // Save on the untitled tab: the native save dialog, cancelled.
      inPart("the save dialog");
      const save = await inPage(`return lk.middle(await qv.waitFor("Save enabled", () => !dk.toolButton("Save").disabled && dk.toolButton("Save")));`);
      const before = shownWindows("^Save$");
      input.click(save);
      cancelSaveDialog(before);
      await until("the save dialog to close", () => shownWindows("^Save$").length === before.length, 5000);
      // No window manager on the virtual display gives the window its focus back, as a desktop's does.
      display(page);
      await typedAfter("the save dialog's Cancel", "3");

      // The text run on the new connection, then Export, ended by Escape.
      inPart("the export dialog");
      input.key("ctrl+Return");
      const exportAt = await inPage(`return lk.middle(await qv.waitFor("Export enabled", () => !dk.toolButton("Export").disabled && dk.toolButton("Export"), 15000));`);
      input.click(exportAt);
      await inPage(`await qv.waitFor("the export dialog", qv.dialog);`);
      input.key("Escape");
      await inPage(`await qv.waitFor("the export dialog to close", () => !qv.dialog());`);
      await typedAfter("Escape on the export dialog", "4");

      let saved = null;
      await until("the text on disk", () => (saved = sessionText(dataDir, page.title)) === expected, 5000).catch(() => {});
      expectEqual(saved, expected, "the tab's text on disk");
    }
    await check("keys typed after the wizard's Done, the save dialog's Cancel and Escape on the export dialog land in the editor at its caret", () => body().catch((e) => {
      throw new Error(`${part}: ${e.message}`);
    }));

    await check("keys typed right after Save in the save dialog land in the editor, and the file has the name typed", async () => {
      const folder = join(dataDir, "saved-by-keys");
      mkdirSync(folder, { recursive: true });
      // A new tab holding `text`, saved through the dialog: each of `keys` (xdotool's words) is pressed in
      // it in turn after the name; answers the tab's title and text once the dialog is gone.
      const saveWith = async (text, name, keys) => {
        const page = await inPage(NEW_TAB);
        const input = display(page);
        input.type(text);
        const save = await inPage(`await qv.waitFor("the text typed", () => lk.lines().join("") === args[0], 5000);
          return lk.middle(await qv.waitFor("Save enabled", () => !dk.toolButton("Save").disabled && dk.toolButton("Save")));`, text);
        const before = shownWindows("^Save$");
        input.click(save);
        const dialog = await until("the save dialog", () => shownWindows("^Save$").find((w) => !before.includes(w)), 5000);
        tool("xdotool", ["windowfocus", "--sync", dialog]);
        tool("xdotool", ["key", "ctrl+a"]);
        tool("xdotool", ["type", name]);
        for (const words of keys) tool("xdotool", words);
        await until("the save dialog to close", () => shownWindows("^Save$").length === before.length, 5000);
        // No window manager on the virtual display gives the window its focus back, as a desktop's does.
        display(page);
        return inPage(`await qv.sleep(500);
          return [qv.text(lk.tabs().find(lk.selected)), lk.lines()];`);
      };

      // Save by Return, and three keys typed at 25 a second at once.
      const file = join(folder, "typed-name.sql");
      const saved = await saveWith("select 5", file, [["key", "Return", "type", "--delay", "40", "xyz"]]);
      expectEqual(saved, ["typed-name.sql", ["select 5xyz"]], "the tab's title and text");
      expectEqual(readFileSync(file, "utf8"), "select 5", "the file's text");

      // A folder's name and Return show that folder; the name typed at once then is the file's.
      const shown = await saveWith("select 6", folder, [["key", "Return", "type", "--delay", "40", "in-folder.sql"], ["key", "Return"]]);
      expectEqual(shown, ["in-folder.sql", ["select 6"]], "the tab's title and text");
      expectEqual(existsSync(join(folder, "in-folder.sql")), true, "the file in the folder shown");
    });

    await check("keys typed right after the export dialog's save dialog answers land in its row limit, whole and in order", async () => {
      await inPage(`await qv.createAtpConnection(args[0], args[1]);`, atpServerFields(EXPORT_NICKNAME, fake.url), EXPORT_NICKNAME);
      const page = await inPage(NEW_TAB);
      const input = display(page);
      // Pasted: typed, its parentheses would close themselves.
      await inPage(`const data = new DataTransfer();
        data.setData("text/plain", args[0]);
        document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
        await qv.waitFor("the text pasted", () => lk.lines().join("") === args[0], 5000);`, EXPORT_SQL);
      input.key("ctrl+Return");
      input.click(await inPage(`await qv.waitFor("the result", () => document.querySelector("[data-testid=row-count]"), 15000);
        return lk.middle(await qv.waitFor("Export enabled", () => !dk.toolButton("Export").disabled && dk.toolButton("Export"), 15000));`));
      // The save dialog that was not there `before`, answered with a file `name` and Return, and a leading
      // space and two digits typed at once (a key every 5 ms); answers the file's path.
      const answerWithKeys = async (before, name) => {
        const dialog = await until("the save dialog", () => shownWindows("^Save$").find((w) => !before.includes(w)), 5000);
        const file = join(dataDir, name);
        tool("xdotool", ["windowfocus", "--sync", dialog]);
        tool("xdotool", ["key", "ctrl+a"]);
        tool("xdotool", ["type", file]);
        tool("xdotool", ["key", "Return", "type", "--delay", "5", " 75"]);
        return file;
      };
      // What reaches the row limit, as the text each change adds.
      await inPage(`await qv.waitFor("the export dialog", qv.dialog);
        window.__rowLimitTyped = [];
        document.getElementById("export-row-limit").addEventListener("input", (e) => window.__rowLimitTyped.push(e.data));`);
      // The save dialog opened by a click on the button and answered, with keys typed at once: they reach
      // the page while the export runs.
      for (const [n, button] of ["Export…", "Export again"].entries()) {
        await inPage(SELECT_ROW_LIMIT);
        input.type(ROW_LIMIT);
        const at = await inPage(`await qv.waitFor("the limit typed", () => document.getElementById("export-row-limit").value === args[1], 5000).catch(() => {});
          window.__rowLimitTyped = [];
          return lk.middle(dk.button(args[0], qv.dialog()));`, button, ROW_LIMIT);
        const before = shownWindows("^Save$");
        input.click(at);
        const file = await answerWithKeys(before, `export-keys-${n}.csv`);
        const got = await inPage(`const field = document.getElementById("export-row-limit");
          await qv.waitFor("the export's end", () => qv.text(qv.dialog()).includes(args[0]), 30000);
          await qv.waitFor("the keys typed", () => field.value === args[1] && document.activeElement === field, 5000).catch(() => null);
          return [field.value, document.activeElement === field, window.__rowLimitTyped, lk.lines().join("")];`, basename(file), ROW_LIMIT + "75");
        expectEqual(got, [ROW_LIMIT + "75", true, [" ", "7", "5"], EXPORT_SQL], `after ${button}: the row limit, its keyboard, what reached it, the editor`);
        expectEqual([shownWindows("^Save$").length - before.length, existsSync(file)], [0, true], `after ${button}: save dialogs left open, the file written`);
      }
      // Export again pressed by Return: the keyboard stays on it, and the space typed at once is no press of it.
      await inPage(SELECT_ROW_LIMIT);
      input.type(ROW_LIMIT);
      for (let i = 0; i < 3; i++) input.key("Tab");
      await inPage(`await qv.waitFor("Export again focused", () => qv.text(document.activeElement) === "Export again", 5000);
        window.__rowLimitTyped = [];`);
      const before = shownWindows("^Save$");
      input.key("Return");
      const file = await answerWithKeys(before, "export-keys-2.csv");
      const got = await inPage(`await qv.waitFor("the export's end", () => qv.text(qv.dialog()).includes(args[0]), 30000);
        await qv.sleep(500);
        return [document.getElementById("export-row-limit").value, qv.text(document.activeElement), window.__rowLimitTyped, lk.lines().join("")];`, basename(file));
      expectEqual(got, [ROW_LIMIT, "Export again", [], EXPORT_SQL], "after Export again pressed by Return: the row limit, the keyboard, what reached the row limit, the editor");
      expectEqual([shownWindows("^Save$").length - before.length, existsSync(file)], [0, true], "after Export again pressed by Return: save dialogs left open, the file written");
      input.key("Escape");
      await inPage(`await qv.waitFor("the export dialog to close", () => !qv.dialog());`);
    });
  } finally {
    fake?.stop();
  }
}
