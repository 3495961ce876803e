// The table catalog in the workbench, through its own controls against the ORDS stand-in: the bar that
// offers to load an Autonomous Database's catalog, completion of a table with its alias and of the
// alias's columns in the editor (the list shot in both themes), and the table count the edit dialog
// and the wizard give after loading.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { PREFIX, atpServerFields } from "./ui_workbench.mjs";
import { KEY, keyboard, ok, pngSize, startFakeOracle } from "./support.mjs";

const NICKNAME = "Catalog DB";
const SECOND = "Catalog DB again";
// A table the check adds to the stand-in's five demo tables, for the editor to propose.
const EMPLOYEES = [["EMPLOYEE_ID", "NUMBER"], ["FIRST_NAME", "VARCHAR2(20)"], ["LAST_NAME", "VARCHAR2(25)"], ["HIRE_DATE", "DATE"]];
const TABLE_COUNT = 6;

// In the page: the open suggestion list, top to bottom, as [label, detail] rows; waits until it is
// `expected` (JSON text) and answers the rows last seen either way.
const LISTED = `const rows = () => [...document.querySelectorAll(".suggest-widget.visible .monaco-list-row")]
    .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
    .map((r) => [r.querySelector(".label-name")?.textContent ?? "", r.querySelector(".details-label")?.textContent ?? ""]);
  const listed = async (expected) => {
    let seen = [];
    await qv.waitFor("the suggestions", () => JSON.stringify(seen = rows()) === expected).catch(() => {});
    return seen;
  };\n`;

const BAR = `const bar = () => document.querySelector("[role=region][aria-label='Catalog offer']");\n`;
// The editor's first line as shown (its no-break spaces read as spaces).
const EDITOR_LINE = `const editorLine = () => qv.text(document.querySelector(".monaco-editor .view-line"));\n`;

export async function catalogPageChecks({ check, driver, invoke, expectEqual, fakeBinary, dataDir, artifacts }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + LISTED + BAR + EDITOR_LINE + body, ...args);
  const { type, chord } = keyboard(driver);
  const focusEditor = () => inPage(`await qv.focusEditor();`);
  const theme = () => inPage(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return document.documentElement.classList.contains("dark") ? "dark" : "light";`);

  let fake = null;
  let id = null;
  const tableRow = [["EMPLOYEES", "ADMIN  ·  as e"]];
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "ui-catalog.db" });

    await check("an Autonomous Database connection without a catalog offers one; Load metadata loads it and the bar goes", async () => {
      await inPage(`await qv.createAtpConnection(args[0], args[1]);`, atpServerFields(NICKNAME, fake.url), NICKNAME);
      expectEqual(await inPage(`return await qv.connectionRow(args[0]);`, NICKNAME), { glyph: "Connected", active: "true" }, "the row");
      id = (await ok(invoke, "list_connections", {})).connections.find((c) => c.nickname === NICKNAME).id;
      const columns = EMPLOYEES.map(([name, type]) => `${name} ${type}`).join(", ");
      await ok(invoke, "execute_sql", { sql: `create table EMPLOYEES (${columns})`, params: [], connectionId: id });

      const offer = await inPage(`const b = await qv.waitFor("the offer bar", bar);
        return { text: qv.text(b.querySelector("p")), buttons: [...b.querySelectorAll("button")].map(qv.text) };`);
      expectEqual(offer, {
        text: `Query hints need this instance's table catalog. Load it from ${NICKNAME}? One query over the admin schema.`,
        buttons: ["Load metadata", "Not now"],
      }, "the offer");
      // The button's text while the load runs, as the page shows it between two renders.
      const load = await inPage(`const shown = new Set();
        const watch = new MutationObserver(() => {
          const b = bar()?.querySelector("button");
          if (b) shown.add(qv.text(b) + (b.disabled ? " (disabled)" : ""));
        });
        watch.observe(bar(), { subtree: true, childList: true, characterData: true, attributes: true });
        await qv.press("button", "Load metadata", bar);
        await qv.waitFor("the bar to go", () => !bar(), 15000);
        watch.disconnect();
        return [...shown];`);
      if (!load.includes("Loading metadata… (disabled)")) throw new Error(`the button while loading: ${JSON.stringify(load)}`);
      const status = await ok(invoke, "metadata_status", { connectionId: id });
      expectEqual([status.tableCount, status.source?.nickname], [TABLE_COUNT, NICKNAME], "the status after the load");
    });

    await check("after FROM the editor proposes a table with its alias, in both themes, and accepting inserts the alias", async () => {
      if (!id) throw new Error("no connection with a catalog");
      await focusEditor();
      await chord(KEY.CONTROL, "a");
      await type("select * from EMP");
      expectEqual(await inPage(`return await listed(args[0]);`, JSON.stringify(tableRow)), tableRow, "the list at EMP");

      const shots = [];
      for (let i = 0; i < 2; i++) {
        const shown = await theme();
        const png = await driver.screenshot();
        writeFileSync(join(artifacts, `suggestions-${shown}.png`), png);
        pngSize(png);
        shots.push(png);
        if (i > 0) break;
        // The theme button takes the focus; back in the editor the last letter again opens the list.
        await chord(KEY.ESCAPE);
        await inPage(`await qv.press("button", args[0] === "dark" ? "Light mode" : "Dark mode", () => document.querySelector("nav[aria-label='Activity bar']"));
          await qv.waitFor("the other theme", () => document.documentElement.classList.contains("dark") === (args[0] !== "dark"));`, shown);
        await focusEditor();
        await chord(KEY.BACKSPACE);
        await type("P");
        expectEqual(await inPage(`return await listed(args[0]);`, JSON.stringify(tableRow)), tableRow, "the list in the other theme");
      }
      if (shots[0].equals(shots[1])) throw new Error("the two themes gave the same picture");

      await chord(KEY.ENTER);
      const accepted = await inPage(`await qv.waitFor("the list to close", () => !document.querySelector(".suggest-widget.visible"));
        await qv.waitFor("the table in the editor", () => editorLine().includes("EMPLOYEES"));
        return editorLine();`);
      expectEqual(accepted, "select * from EMPLOYEES e", "the line after accepting");
    });

    await check("after the alias and a dot the editor lists the table's columns", async () => {
      if (!id) throw new Error("no connection with a catalog");
      const fetched = await ok(invoke, "metadata_columns", { connectionId: id, table: "EMPLOYEES" });
      expectEqual(fetched.map((c) => c.name), EMPLOYEES.map(([name]) => name), "the back end's columns");
      const expected = fetched.map((c) => [c.name, `${c.dataType}  ·  EMPLOYEES`]);
      // Out of the alias's placeholder, then on at the end of the line.
      await chord(KEY.ESCAPE);
      await chord(KEY.END);
      await type(" where e.");
      expectEqual(await inPage(`return await listed(args[0]);`, JSON.stringify(expected)), expected, "the list after e.");
      expectEqual(await inPage(`return editorLine();`), "select * from EMPLOYEES e where e.", "the line");
      await chord(KEY.ESCAPE);
    });

    await check("the edit dialog's Reload and the wizard's Load table metadata give the table count", async () => {
      if (!id) throw new Error("no connection with a catalog");
      const edit = await inPage(`await qv.press("button", "Edit " + args[0], () => document);
        await qv.press("button", "Instance");
        // The count of the catalog loaded before; Reload loads it again.
        const badge = () => [...qv.find("button", "Reload", qv.dialog()).parentElement.querySelectorAll("span")].map(qv.text).at(-1);
        await qv.waitFor("the Reload button", () => qv.find("button", "Reload", qv.dialog()));
        const before = badge();
        await qv.press("button", "Reload");
        await qv.seen("the load's outcome", "Query hints now use this instance.");
        const card = [...qv.dialog().querySelectorAll("[role=status] span")].map(qv.text);
        const after = badge();
        document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
        await qv.waitFor("the dialog to close", () => !qv.dialog());
        return { before, card, after };`, NICKNAME);
      const count = `${TABLE_COUNT} tables`;
      expectEqual(edit, {
        before: count, card: ["Done", `Loaded ${count} from ${NICKNAME}. Query hints now use this instance.`], after: count,
      }, "the edit dialog");

      const wizard = await inPage(`await qv.wizardServerStep("Autonomous Database", args[0]);
        await qv.press("button", "Next");
        await qv.seen("the options step", "Finishing touches");
        await qv.press("button", "Next");
        const task = () => qv.dialog()?.querySelector("li[aria-label='Load table metadata']");
        await qv.press("button", "Load", task);
        await qv.seen("the load's outcome", "autocomplete is ready", task);
        const outcome = qv.text(task().querySelector(":scope > div > span:last-child"));
        await qv.press("button", "Create Connection");
        await qv.seen("the success page", args[1] + " is saved and ready.");
        await qv.press("button", "Done");
        await qv.waitFor("the wizard to close", () => !qv.dialog());
        return outcome;`, atpServerFields(SECOND, fake.url), SECOND);
      expectEqual(wizard, `${TABLE_COUNT} tables loaded — autocomplete is ready.`, "the wizard's task");
    });
  } finally {
    fake?.stop();
  }
}
