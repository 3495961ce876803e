// Editor tabs bound to files, driven as a user would: Save asks before it overwrites what another
// program wrote since the tab read the file (a native confirmation, Overwrite or Cancel); a
// rename in the explorer moves the tab with its file, and a delete leaves the tab unbound, so Save asks
// for a path instead of bringing the file back; a file removed by another program marks its tab as the
// delete does, and both marks outlast a restart. Closing tabs that hold unsaved text asks first (its
// question saved as PNG files in both themes). With more tabs than fit the window at 900 x 600, real
// clicks low on the tabs' labels and on "+" reach them, the strip's scroll bar lies below the tabs, and
// the active tab stays in view, in both themes (saved as PNG files). A session.json that does not read
// brings every tab's text back as an unsaved tab, and the saves after it delete no buffer.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  CONTEXT_MENU_AT, KEY, answerConfirmation, cancelSaveDialog, clickAt, keyboard, ok, readWritten, shownWindows, tabBuffers,
} from "./support.mjs";
import { EXPLORER, inBothThemes, treeMenu } from "./ui_explorer.mjs";
import { PREFIX } from "./ui_workbench.mjs";

// Runs in the page: the query tabs, the active one, its dirty mark, and the toolbar's Save.
function tabHelpers() {
  const strip = () => document.querySelector("[role=tablist][aria-label='Query tabs']");
  const tabs = () => [...(strip()?.querySelectorAll("[role=tab]") ?? [])];
  const active = () => strip()?.querySelector("[role=tab][aria-selected=true]") ?? null;
  const dirty = () => Boolean(active()?.querySelector("[aria-label='Unsaved changes']"));
  const named = (title) => tabs().find((t) => t.textContent === title);
  const gone = (title) => Boolean(named(title)?.querySelector("[aria-label='No longer on disk']"));
  const question = () => document.querySelector("[role=alertdialog]");
  // The centre of the active tab's close cross, for a real click.
  const crossAt = () => {
    const box = active().parentElement.querySelector("button[aria-label^='Close ']").getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  };
  const save = () => document.querySelector("[role=toolbar][aria-label=Query]")?.querySelector("button[aria-label=Save]");
  // Whether the active tab lies whole inside the strip, clear of the "+" pinned at its end.
  const activeInView = () => {
    const view = strip().getBoundingClientRect();
    const end = strip().querySelector("button[aria-label='New query']").getBoundingClientRect().left;
    const box = active().parentElement.getBoundingClientRect();
    return box.left >= view.left - 0.5 && box.right <= end + 0.5;
  };
  // What keeps a tab's name from being read whole: an engine's scroll bar taking room in the strip, or the
  // strip's own bar hidden while tabs are out of view or reaching up into the tabs.
  const barFaults = () => {
    const faults = [];
    if (strip().clientHeight !== strip().offsetHeight) faults.push(`an engine's bar takes ${strip().offsetHeight - strip().clientHeight} px`);
    const bar = document.querySelector("[data-testid=tab-scroll-bar]");
    if (bar.hidden) faults.push("the strip's bar is hidden");
    else if (bar.firstElementChild.getBoundingClientRect().top < strip().getBoundingClientRect().bottom - 0.5) faults.push("the thumb reaches into the tabs");
    return faults;
  };
  return { strip, tabs, active, dirty, named, gone, question, crossAt, save, activeInView, barFaults };
}

const TABS = `const tb = (${tabHelpers})();\n`;

export async function tabChecks({ check, driver, invoke, expectEqual, restart, artifacts, dataDir }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + EXPLORER + TABS + body, ...args);
  const { type } = keyboard(driver);
  const root = mkdtempSync(join(tmpdir(), "qv-e2e-tabs-"));
  const report = join(root, "report.sql");
  const renamed = join(root, "renamed.sql");
  const onDisk = readWritten;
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
  const editorText = () => inPage(`const lines = await qv.waitFor("the editor", () => document.querySelector(".monaco-editor .view-lines"), 10000);
    return qv.text(lines).replace(/\\u00a0/g, " ");`);
  // Selects the tab titled `name` and answers the editor's text.
  const textOf = async (name) => {
    await inPage(`tb.named(args[0]).click();
      await qv.waitFor("the tab", () => tb.active() === tb.named(args[0]));`, name);
    return editorText();
  };
  let opened = false;

  writeFileSync(report, "select 1 from dual\n");
  try {
    await check("Save asks before it overwrites a file another program changed", async () => {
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
      expectEqual([onDisk(report), onDisk(renamed)], [null, "-- a bdselect 1 from dual\n"], "saved under the new name");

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

    await check("a file removed by another program marks its tab within seconds; both marks outlast a restart", async () => {
      if (!opened) throw new Error("no tab of report.sql");
      const outside = join(root, "outside.sql");
      writeFileSync(outside, "select 'outside' from dual\n");
      await inPage(`(await qv.waitFor("outside.sql", () => ex.rowOf("outside.sql"), 10000)).click();
        await qv.waitFor("its tab", () => qv.text(tb.active() ?? document.body) === "outside.sql");`);
      rmSync(outside);
      // Without a restart or a click: the folder watch tells the page.
      await inPage(`await qv.waitFor("the tab's mark", () => tb.gone("outside.sql"), 2500);`);
      expectEqual([await inPage(`return tb.dirty();`), await editorText()], [true, "select 'outside' from dual"], "the marked tab");
      // As after a delete in the explorer, Save asks for a path rather than bringing the file back.
      await save(cancelSaveDialog);
      expectEqual([onDisk(outside), await inPage(`return tb.dirty();`)], [null, true], "after the save dialog");

      await restart();
      const marks = await inPage(`await qv.waitFor("the tabs", () => tb.named("outside.sql"), 10000);
        return ["renamed.sql", "outside.sql"].map(tb.gone);`);
      expectEqual(marks, [true, true], "marks after the restart");
      expectEqual(await textOf("outside.sql"), "select 'outside' from dual", "the text after the restart");
      expectEqual(await inPage(`return tb.dirty();`), true, "unsaved after the restart");
    });

    await check("closing tabs that hold unsaved text asks first, naming them; the question stops a second click", async () => {
      await driver.request("POST", `/session/${driver.session}/window/rect`, { width: 900, height: 600 });
      await inPage(`await qv.waitFor("the small window", () => window.innerWidth <= 900 && window.innerHeight <= 600);`);
      const newTab = () => inPage(`const count = tb.tabs().length;
        tb.strip().querySelector("button[aria-label='New query']").click();
        await qv.waitFor("a new tab", () => tb.tabs().length === count + 1);
        return qv.text(tb.active());`);
      const count = () => inPage(`return tb.tabs().length;`);
      const mine = await newTab();
      await typeInEditor("select 'unsaved work' from dual");
      const before = await count();
      await inBothThemes(inPage, async (theme) => {
        // Two real clicks on the cross: the second lands on the question, where the next cross slid to before.
        const cross = await inPage(`return tb.crossAt();`);
        await clickAt(driver, cross);
        await clickAt(driver, cross);
        const asked = await inPage(`return qv.text(await qv.waitFor("the question", tb.question));`);
        expectEqual(asked.startsWith(`Save the changes to ${mine}?`), true, `${theme}: the question names the tab (${asked})`);
        expectEqual(await count(), before, `${theme}: tabs while asked`);
        writeFileSync(join(artifacts, `close-question-900x600-${theme}.png`), await driver.screenshot());
        await type(KEY.ESCAPE);
        await inPage(`await qv.waitFor("the question to close", () => !tb.question());`);
        expectEqual([await count(), await title(), await editorText()], [before, mine, "select 'unsaved work' from dual"], `${theme}: after Escape`);
      });

      // Close to the Right names the two tabs it would drop; Close Without Saving drops them only.
      const right = [];
      for (const text of ["select 'two' from dual", "select 'three' from dual"]) {
        right.push(await newTab());
        await typeInEditor(text);
      }
      const tabAt = await inPage(`const box = tb.named(args[0]).getBoundingClientRect();
        return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`, mine);
      await inPage(CONTEXT_MENU_AT, tabAt);
      await clickAt(driver, await inPage(`return ex.pointIn(await ex.menuItem(qv, "Close to the Right"));`));
      const asked = await inPage(`return qv.text(await qv.waitFor("the question", tb.question));`);
      expectEqual(asked.includes(`${right.join(", ")} hold unsaved changes.`), true, `the question names both (${asked})`);
      await clickAt(driver, await inPage(`return ex.pointIn(qv.find("button", "Close Without Saving", tb.question()));`));
      await inPage(`await qv.waitFor("the question to close", () => !tb.question());
        await qv.waitFor("the two tabs to go", () => !tb.named(args[0]) && !tb.named(args[1]));`, ...right);
      expectEqual([await count(), await textOf(mine)], [before, "select 'unsaved work' from dual"], "the tab left of them");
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
        expectEqual(await inPage(`return tb.barFaults();`), [], `${theme}: the strip's scroll bar`);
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

    await check("a session.json that does not read costs no tab's text: each buffer comes back as an unsaved tab, and a tab change keeps them all", async () => {
      const appFolder = join(dataDir, "com.quorvane.desktop");
      const record = join(appFolder, "session.json");
      const bufferFolder = join(appFolder, "session");
      const buffers = () => tabBuffers(bufferFolder);
      const bare = (text) => text.replace(/\s+/g, "");
      let original = null;
      let cut = null;
      let kept = null;
      await restart(() => {
        original = readFileSync(record, "utf8");
        kept = buffers();
        // Cut short inside the second tab: the first tab's title still reads.
        const second = original.indexOf('"id"', original.indexOf('"id"') + 1);
        cut = original.slice(0, second + 4);
        writeFileSync(record, cut);
      });
      try {
        const ids = Object.keys(kept);
        if (ids.length < 3) throw new Error(`only ${ids.length} buffers to bring back`);
        const first = JSON.parse(original).tabs[0];
        await inPage(`await qv.waitFor("the recovered tabs", () => tb.tabs().length === args[0], 10000);
          await qv.waitFor("the warning", () => document.body.textContent.includes("The last session could not be read"), 5000);`, ids.length);
        // Each tab shows a buffer's text, unsaved; showing each one is the tab change that saves the session.
        const left = ids.map((id) => bare(kept[id]));
        for (let i = 0; i < ids.length; i++) {
          const [name, dirty, text] = await inPage(`tb.tabs()[args[0]].click();
            await qv.waitFor("the tab", () => tb.active() === tb.tabs()[args[0]]);
            const lines = await qv.waitFor("the editor", () => document.querySelector(".monaco-editor .view-lines"), 10000);
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            return [qv.text(tb.active()), tb.dirty(), qv.text(lines).replace(/\u00a0/g, " ")];`, i);
          if (i === 0) expectEqual([name, bare(text)], [first.title, bare(kept[first.id])], "the first tab, titled as the file names it");
          const at = left.indexOf(bare(text));
          if (at < 0) throw new Error(`tab ${i + 1} (${name}) shows ${JSON.stringify(text)}, no buffer's text left`);
          left.splice(at, 1);
          expectEqual(dirty, true, `tab ${i + 1} (${name}) unsaved`);
        }
        // The saves that follow keep every buffer as it was, and the cut file as session.json.bad.
        const deadline = Date.now() + 10000;
        let saved = null;
        while (Date.now() < deadline) {
          try {
            saved = JSON.parse(readFileSync(record, "utf8"));
            if (saved.tabs.length === ids.length) break;
          } catch {
            // not saved yet
          }
          await new Promise((r) => setTimeout(r, 100));
        }
        expectEqual(saved?.tabs?.map((t) => t.id).sort(), [...ids].sort(), "the saved session's tabs");
        expectEqual(buffers(), kept, "the buffers after the saves");
        expectEqual(readFileSync(`${record}.bad`, "utf8"), cut, "session.json.bad");
      } finally {
        // The tabs as they were, for the checks that follow.
        await restart(() => writeFileSync(record, original));
      }
    });
  } finally {
    await driver.request("POST", `/session/${driver.session}/window/rect`, { width: 1280, height: 800 }).catch(() => {});
    rmSync(root, { recursive: true, force: true });
  }
}
