// Editor tabs bound to files, driven as a user would: Save asks before it overwrites what another
// program wrote or deleted since the tab read the file (a native confirmation, Overwrite or Cancel); a
// rename in the explorer moves the tab with its file, and a delete leaves the tab unbound, so Save asks
// for a path instead of bringing the file back. With more tabs than fit the window at 900 x 600, real
// clicks low on the tabs' labels and on "+" reach them and the active tab stays in view, in both themes
// (saved as PNG files).
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEY, answerConfirmation, cancelSaveDialog, clickAt, keyboard, ok, shownWindows } from "./support.mjs";
import { EXPLORER, inBothThemes, treeMenu } from "./ui_explorer.mjs";
import { PREFIX } from "./ui_workbench.mjs";

// Runs in the page: the query tabs, the active one, its dirty mark, and the toolbar's Save.
function tabHelpers() {
  const strip = () => document.querySelector("[role=tablist][aria-label='Query tabs']");
  const tabs = () => [...(strip()?.querySelectorAll("[role=tab]") ?? [])];
  const active = () => strip()?.querySelector("[role=tab][aria-selected=true]") ?? null;
  const dirty = () => Boolean(active()?.querySelector("[aria-label='Unsaved changes']"));
  const save = () => document.querySelector("[role=toolbar][aria-label=Query]")?.querySelector("button[aria-label=Save]");
  // Whether the active tab lies whole inside the strip, clear of the "+" pinned at its end.
  const activeInView = () => {
    const view = strip().getBoundingClientRect();
    const end = strip().querySelector("button[aria-label='New query']").getBoundingClientRect().left;
    const box = active().parentElement.getBoundingClientRect();
    return box.left >= view.left - 0.5 && box.right <= end + 0.5;
  };
  return { strip, tabs, active, dirty, save, activeInView };
}

const TABS = `const tb = (${tabHelpers})();\n`;

export async function tabChecks({ check, driver, invoke, expectEqual, restart, artifacts }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + EXPLORER + TABS + body, ...args);
  const { type } = keyboard(driver);
  const root = mkdtempSync(join(tmpdir(), "qv-e2e-tabs-"));
  const report = join(root, "report.sql");
  const renamed = join(root, "renamed.sql");
  const onDisk = (path) => (existsSync(path) ? readFileSync(path, "utf8") : null);
  // Types at the editor's cursor; the tab is then dirty.
  const typeInEditor = async (text) => {
    await inPage(`await qv.focusEditor();`);
    await type(text);
    await inPage(`await qv.waitFor("the dirty mark", tb.dirty);`);
  };
  // Presses Save; with `dialog`, answers what it brings up and waits for the save to end.
  const save = async (dialog = null) => {
    const before = shownWindows();
    await inPage(`(await qv.waitFor("Save enabled", () => !tb.save()?.disabled && tb.save())).click();`);
    if (dialog) {
      dialog(before);
      // While a save runs its button is disabled though the tab is dirty.
      await inPage(`await qv.waitFor("the save to end", () => tb.save() && tb.dirty() === !tb.save().disabled, 10000);`);
    }
  };
  const saved = () => inPage(`await qv.waitFor("the tab to be clean", () => !tb.dirty(), 10000);`);
  const title = () => inPage(`return qv.text(tb.active());`);
  let opened = false;

  writeFileSync(report, "select 1 from dual\n");
  try {
    await check("Save asks before it overwrites a file another program changed or deleted", async () => {
      await ok(invoke, "set_last_folder", { path: root });
      await restart();
      // The editor shows the file's text before anything is typed into it.
      await inPage(`(await qv.waitFor("report.sql", () => ex.rowOf("report.sql"), 10000)).click();
        await qv.waitFor("its tab", () => qv.text(tb.active() ?? document.body) === "report.sql");
        await qv.waitFor("its text", () => qv.text(document.querySelector(".monaco-editor .view-lines") ?? document.body) === "select 1 from dual", 10000);`);
      opened = true;
      await typeInEditor("-- a ");
      await save();
      await saved();
      expectEqual(onDisk(report), "-- a select 1 from dual\n", "a save with nothing changed on disk");

      await typeInEditor("b");
      writeFileSync(report, "select 2 from dual -- theirs\n");
      await save((before) => answerConfirmation(before, "Cancel"));
      expectEqual([onDisk(report), await inPage(`return tb.dirty();`)], ["select 2 from dual -- theirs\n", true], "after Cancel");
      await save((before) => answerConfirmation(before, "OK"));
      await saved();
      expectEqual(onDisk(report), "-- a bselect 1 from dual\n", "after Overwrite");

      await typeInEditor("c");
      rmSync(report);
      await save((before) => answerConfirmation(before, "Cancel"));
      expectEqual([onDisk(report), await inPage(`return tb.dirty();`)], [null, true], "a deleted file, after Cancel");
      await save((before) => answerConfirmation(before, "OK"));
      await saved();
      expectEqual(onDisk(report), "-- a bcselect 1 from dual\n", "a deleted file saved again");
    });

    await check("a rename in the explorer moves the tab; a delete unbinds it, so Save asks for a path", async () => {
      if (!opened) throw new Error("no tab of report.sql");
      await treeMenu(driver, inPage, "report.sql", "Rename");
      await inPage(`const field = await qv.waitFor("the rename field", () => document.querySelector("input[aria-label='New name']"));
        await qv.waitFor("the field's focus", () => document.activeElement === field);`);
      await type(`renamed${KEY.ENTER}`);
      await inPage(`await qv.waitFor("the tab's new title", () => qv.text(tb.active()) === "renamed.sql");`);
      await typeInEditor("d");
      await save();
      await saved();
      expectEqual([onDisk(report), onDisk(renamed)], [null, "-- a bcdselect 1 from dual\n"], "saved under the new name");

      const before = shownWindows();
      await treeMenu(driver, inPage, "renamed.sql", "Delete");
      answerConfirmation(before, "OK");
      await inPage(`await qv.waitFor("the row to go", () => !ex.rowOf("renamed.sql"));
        await qv.waitFor("the dirty mark", tb.dirty);`);
      expectEqual([await title(), onDisk(renamed)], ["renamed.sql", null], "the tab keeps its text and title");
      // Save opens the save dialog; cancelled, it writes nothing anywhere.
      await save(cancelSaveDialog);
      expectEqual([onDisk(renamed), onDisk(report), await inPage(`return tb.dirty();`)], [null, null, true], "after the dialog");
    });

    await check("with more tabs than fit at 900 x 600, real clicks low on the tabs and on + reach them", async () => {
      await driver.request("POST", `/session/${driver.session}/window/rect`, { width: 900, height: 600 });
      await inPage(`await qv.waitFor("the small window", () => window.innerWidth <= 900 && window.innerHeight <= 600);`);
      await inPage(`while (tb.tabs().length < 15) {
          const count = tb.tabs().length;
          tb.strip().querySelector("button[aria-label='New query']").click();
          await qv.waitFor("one more tab", () => tb.tabs().length === count + 1);
        }
        await qv.waitFor("the last tab in view", tb.activeInView);`);
      // A point low in an element of the strip: above the strip's lower edge by a thin band.
      const lowIn = (selector, index = 0) =>
        inPage(`const el = tb.strip().querySelectorAll(args[0])[args[1]];
          const box = el.getBoundingClientRect(), view = tb.strip().getBoundingClientRect();
          const end = tb.strip().querySelector("button[aria-label='New query']").getBoundingClientRect().left;
          const right = el.getAttribute("aria-label") === "New query" ? box.right : Math.min(box.right, end);
          return [Math.round((Math.max(box.left, view.left) + right) / 2), Math.round(view.bottom - 7)];`, selector, index);
      await inBothThemes(inPage, async (theme) => {
        // Each tab wholly in view, clicked low on its label, becomes the active one.
        const visible = await inPage(`const view = tb.strip().getBoundingClientRect();
          const end = tb.strip().querySelector("button[aria-label='New query']").getBoundingClientRect().left;
          return tb.tabs().map((t, i) => [i, t.getBoundingClientRect()]).filter(([, b]) => b.left >= view.left && b.right <= end).map(([i]) => i);`);
        if (visible.length < 2) throw new Error(`only ${visible.length} tabs in view`);
        for (const index of visible) {
          await clickAt(driver, await lowIn("[role=tab]", index));
          const [selected, inView] = await inPage(`await qv.waitFor("the tab clicked", () => tb.tabs()[args[0]].getAttribute("aria-selected") === "true", 3000)
            .catch(() => null);
            return [tb.tabs()[args[0]].getAttribute("aria-selected") === "true", tb.activeInView()];`, index);
          expectEqual([selected, inView], [true, true], `${theme}: tab ${index + 1} clicked low`);
        }
        writeFileSync(join(artifacts, `tabs-900x600-${theme}.png`), await driver.screenshot());
        // "+" clicked low opens a tab, which is in view; its close cross, clicked, closes it again.
        const count = await inPage(`return tb.tabs().length;`);
        await clickAt(driver, await lowIn("button[aria-label='New query']"));
        await inPage(`await qv.waitFor("a new tab", () => tb.tabs().length === args[0] + 1, 3000);
          await qv.waitFor("the new tab in view", tb.activeInView);`, count);
        await clickAt(driver, await inPage(`const box = tb.active().parentElement.querySelector("button[aria-label^='Close ']").getBoundingClientRect();
          return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`));
        await inPage(`await qv.waitFor("the tab closed", () => tb.tabs().length === args[0], 3000);
          await qv.waitFor("the last tab in view", tb.activeInView);`, count);
      });
    });
  } finally {
    await driver.request("POST", `/session/${driver.session}/window/rect`, { width: 1280, height: 800 }).catch(() => {});
    rmSync(root, { recursive: true, force: true });
  }
}
