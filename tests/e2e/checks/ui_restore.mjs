// What a start reads back, and what Save asks after it, through the real program: a dirty tab keeps the
// version of its file it read across a restart, so a file another program changed between two runs makes
// Save ask; a tab whose file was not read (over 64 MiB) says so before Save replaces it, the file's size
// included, with Cancel on Enter, from the toolbar's Save and from the close question's; a tab's unsaved
// text over 64 MiB comes back as an empty tab naming where the text is kept, and a session.json over 64 MiB
// is kept aside under a second name (not copied) while every tab's text comes back. The close question
// names a tab's parameter values, and its Save leaves that tab open with them. The questions are saved as
// PNG files at 900 x 600 in both themes (the native ones with the whole display).
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, truncateSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  KEY, answerConfirmation, clickAt, keyInDialog, keyboard, ok, readWritten, shownWindows, tabBuffers, until,
} from "./support.mjs";
import { EXPLORER, inBothThemes } from "./ui_explorer.mjs";
import { display } from "./ui_late_keys.mjs";
import { PREFIX } from "./ui_workbench.mjs";

const MIB = 1024 * 1024;

// Runs in the page: the query tabs by the title they show (an unread tab's mark carries its reason as
// text too), the active one, its marks, the toolbar's Save and the close question.
function restoreHelpers() {
  const strip = () => document.querySelector("[role=tablist][aria-label='Query tabs']");
  const tabs = () => [...(strip()?.querySelectorAll("[role=tab]") ?? [])];
  const titleOf = (tab) => tab.querySelector("span")?.textContent ?? "";
  const named = (title) => tabs().find((t) => titleOf(t) === title);
  const active = () => strip()?.querySelector("[role=tab][aria-selected=true]") ?? null;
  const dirty = () => Boolean(active()?.querySelector("[aria-label='Unsaved changes']"));
  const unreadMark = (title) => named(title)?.querySelector("svg[role=img] title")?.textContent ?? null;
  const save = () => document.querySelector("[role=toolbar][aria-label=Query] button[aria-label=Save]");
  const question = () => document.querySelector("[role=alertdialog]");
  const editorText = () => (document.querySelector(".monaco-editor .view-lines")?.textContent ?? "").replace(/\u00a0/g, " ");
  const crossOf = (title) => {
    const box = named(title).parentElement.querySelector("button[aria-label^='Close ']").getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  };
  return { tabs, titleOf, named, active, dirty, unreadMark, save, question, editorText, crossOf };
}
const RESTORE = `const rs = (${restoreHelpers})();\n`;

export async function restoreChecks({ check, driver, invoke, expectEqual, restart, artifacts, dataDir, programPid }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + EXPLORER + RESTORE + body, ...args);
  const { type } = keyboard(driver);
  const appFolder = join(dataDir, "com.quorvane.desktop");
  const record = join(appFolder, "session.json");
  const sessionFolder = join(appFolder, "session");
  const root = mkdtempSync(join(tmpdir(), "qv-e2e-restore-"));
  const storedTab = (title) => {
    try {
      return JSON.parse(readFileSync(record, "utf8")).tabs.find((t) => t.title === title) ?? null;
    } catch {
      return null; // being written
    }
  };
  const bufferOf = (id) => readWritten(join(sessionFolder, `${id}.sql`));
  // A new tab with `text` typed in it, once its buffer holds it; answers its title.
  const newTabSaved = async (text) => {
    const title = await inPage(`const count = rs.tabs().length;
      document.querySelector("button[aria-label='New query']").click();
      await qv.waitFor("a new tab", () => rs.tabs().length === count + 1);
      return rs.titleOf(rs.active());`);
    await typeInEditor(text);
    await until("its buffer", () => bufferOf(storedTab(title)?.id)?.includes(text), 10000);
    return title;
  };
  const small = async () => {
    await driver.request("POST", `/session/${driver.session}/window/rect`, { width: 900, height: 600 });
    await inPage(`await qv.waitFor("the small window", () => window.innerWidth <= 900 && window.innerHeight <= 600);`);
  };
  const show = (title) =>
    inPage(`(await qv.waitFor("the tab " + args[0], () => rs.named(args[0]), 10000)).click();
      await qv.waitFor("the tab shown", () => rs.active() === rs.named(args[0]));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`, title);
  const openFromExplorer = (name, text) =>
    inPage(`(await qv.waitFor(args[0], () => ex.rowOf(args[0]), 10000)).click();
      await qv.waitFor("its tab", () => rs.active() === rs.named(args[0]));
      await qv.waitFor("its text", () => rs.editorText() === args[1], 10000);`, name, text);
  // The active tab's text once its editor is up: after a restart the editor mounts after the tab is shown.
  const textOnceShown = () =>
    inPage(`await qv.waitFor("the editor", () => document.querySelector(".monaco-editor .view-lines"), 10000);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return rs.editorText();`);
  // Shows a tab other than the active one: a change the session is saved for.
  const showAnother = () =>
    inPage(`const other = rs.tabs().find((t) => t !== rs.active());
      other.click();
      await qv.waitFor("the other tab", () => rs.active() === other);`);
  const typeInEditor = async (text) => {
    await inPage(`await qv.focusEditor();`);
    await type(text);
    await inPage(`await qv.waitFor("the dirty mark", rs.dirty);`);
  };
  // Presses the toolbar's Save; the native question it brings up is answered by the caller.
  const pressSave = () => inPage(`(await qv.waitFor("Save enabled", () => !rs.save()?.disabled && rs.save())).click();`);
  const saveEnded = () => inPage(`await qv.waitFor("the save to end", () => rs.save() && rs.dirty() === !rs.save().disabled, 10000);`);
  // The native questions open now, each with its text, its buttons and the one Enter presses.
  const nativeQuestions = () => until("the native question", async () => {
    const open = await ok(invoke, "shell:__test_message_dialogs", {});
    return open.length > 0 && open;
  }, 10000);
  const displayShot = async (name) =>
    writeFileSync(join(artifacts, name), Buffer.from(await ok(invoke, "shell:__test_display_png", {}), "base64"));
  // The explorer shows `root` (once per run: the setting outlasts the restarts).
  let rooted = false;
  const explorerAtRoot = async () => {
    if (rooted) return;
    await ok(invoke, "set_last_folder", { path: root });
    await restart();
    rooted = true;
  };
  // The program's peak resident memory in MiB.
  const peakMiB = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${programPid()}/status`, "utf8"))[1]) / 1024;

  try {
    await check("a dirty tab keeps the version of its file it read: a change between two runs makes Save ask", async () => {
      const kept = join(root, "kept.sql");
      writeFileSync(kept, "select 1 from dual\n");
      await explorerAtRoot();
      await openFromExplorer("kept.sql", "select 1 from dual");
      await typeInEditor("-- mine ");
      await until("the session to keep the text and the version read", () => {
        const t = storedTab("kept.sql");
        return t?.dirty && typeof t.stamp === "string" && bufferOf(t.id)?.startsWith("-- mine ");
      }, 10000);
      // Another program's change while the program is closed (a checkout, a pull).
      await restart(() => {
        writeFileSync(kept, "select 2 from dual -- theirs\n");
        utimesSync(kept, new Date(), new Date(Date.now() + 5000));
      });
      await show("kept.sql");
      expectEqual([await inPage(`return rs.dirty();`), await textOnceShown()], [true, "-- mine select 1 from dual"], "the tab after the restart");
      const before = shownWindows();
      await pressSave();
      expectEqual(await nativeQuestions(), [{
        text: `"kept.sql" was changed on disk since this tab read it. Overwrite it with the tab's text?`,
        buttons: ["_Cancel", "Overwrite"],
        enter: "_Cancel",
      }], "the question");
      keyInDialog(before, "question", "Return");
      await saveEnded();
      expectEqual([readFileSync(kept, "utf8"), await inPage(`return rs.dirty();`)], ["select 2 from dual -- theirs\n", true], "after Enter");
    });

    await check("a tab whose file was not read says so before Save replaces it, by the button and by the close question", async () => {
      const big = join(root, "big.log");
      writeFileSync(big, "select 1 from dual\n");
      await explorerAtRoot();
      await openFromExplorer("big.log", "select 1 from dual");
      await until("the session to keep the tab", () => storedTab("big.log"), 10000);
      await restart(() => truncateSync(big, 65 * MIB)); // sparse: nothing is written
      await show("big.log");
      const mark = await inPage(`return rs.unreadMark("big.log");`);
      expectEqual([mark, await textOnceShown()],
        ["Not read at start: the file was larger than 64 MiB. Open it from the explorer to read it.", ""], "the tab after the restart");
      await typeInEditor("select 'typed' from dual");
      await small();
      const asked = {
        text: `"big.log" (65.0 MiB) was not read into this tab. Saving replaces the whole file with the tab's text.`,
        buttons: ["_Cancel", "Replace"],
        enter: "_Cancel",
      };
      await inBothThemes(inPage, async (theme) => {
        const before = shownWindows();
        await pressSave();
        expectEqual(await nativeQuestions(), [asked], `${theme}: the question`);
        await displayShot(`unread-question-900x600-${theme}.png`);
        keyInDialog(before, "question", "Return");
        await saveEnded();
        expectEqual([statSync(big).size, await inPage(`return rs.dirty();`)], [65 * MIB, true], `${theme}: after Enter`);
      });
      // The close question's Save asks the same; Replace writes the tab's text and the tab goes.
      await clickAt(driver, await inPage(`return rs.crossOf("big.log");`));
      await inPage(`await qv.waitFor("the close question", rs.question);`);
      const before = shownWindows();
      await inPage(`await qv.press("button", "Save", rs.question);`);
      expectEqual(await nativeQuestions(), [asked], "the close question's Save");
      answerConfirmation(before, "OK");
      await inPage(`await qv.waitFor("the tab to close", () => !rs.named("big.log"), 10000);`);
      expectEqual(readFileSync(big, "utf8"), "select 'typed' from dual", "the file after Replace");
    });

    await check("a tab's unsaved text over 64 MiB comes back as an empty tab naming where it is kept; the window starts whole", async () => {
      const title = await newTabSaved("select 'a large paste' from dual");
      let id = null;
      await restart(() => {
        id = storedTab(title).id;
        truncateSync(join(sessionFolder, `${id}.sql`), 300 * MIB);
      });
      const aside = join(sessionFolder, `${id}.unread.sql`);
      const reason = `Not read at start: its unsaved text was larger than 64 MiB. It is kept in ${aside}.`;
      await inPage(`await qv.waitFor("the toolbar", () => rs.save(), 10000);
        await qv.waitFor("the tab's mark", () => rs.unreadMark(args[0]) === args[1], 10000);`, title, reason);
      await show(title);
      expectEqual([await textOnceShown(), await inPage(`return rs.dirty();`)], ["", false], "the tab");
      expectEqual(statSync(aside).size, 300 * MIB, "the text set aside");
      const peak = peakMiB();
      console.log(`     the program's peak memory at a start over a 300 MiB buffer: ${peak.toFixed(0)} MiB`);
      if (peak > 768) throw new Error(`the start took ${peak.toFixed(0)} MiB`);
      // The saves after it keep the text where it was set aside.
      await showAnother();
      await until("a save after the start", () => statSync(record).mtimeMs > statSync(aside).ctimeMs, 10000);
      expectEqual(statSync(aside).size, 300 * MIB, "the text set aside, after a save");
      rmSync(aside);
    });

    await check("a dirty tab's buffer that is not UTF-8 comes back converted, naming where its bytes are kept, at every start; no save writes over them", async () => {
      const title = await newTabSaved("select 'mine' from dual");
      // 42 KB of SQL with one Latin-1 byte: another program's edit of the buffer while the program is closed.
      let sql = "";
      while (sql.length < 42000) sql += `select 'row ${sql.length}' from dual;\n`;
      const bytes = Buffer.concat([Buffer.from(`${sql}-- caf`), Buffer.from([0xe9]), Buffer.from("\n")]);
      let id = null;
      await restart(() => {
        id = storedTab(title).id;
        writeFileSync(join(sessionFolder, `${id}.sql`), bytes);
      });
      const aside = join(sessionFolder, `${id}.unread.sql`);
      const reason = `Not read at start: its unsaved text was not UTF-8 (the tab shows it converted). It is kept in ${aside}.`;
      const named = () => inPage(`await qv.waitFor("the tab's mark", () => rs.unreadMark(args[0]) === args[1], 10000);`, title, reason);
      await named();
      await show(title);
      expectEqual(await inPage(`return rs.dirty();`), true, "the tab's dirty mark");
      // Typed at its end by X input: the tab's text, converted, is saved as its buffer; the bytes set aside stay.
      const screen = display(await inPage(`return { width: innerWidth, height: innerHeight };`));
      await inPage(`await qv.focusEditor();`);
      screen.key("ctrl+End");
      screen.type("/* typed */");
      const converted = `${sql}-- café\n/* typed */`;
      await until("the typed text saved", () => bufferOf(id) === converted, 10000);
      await showAnother();
      await until("the session saved", () => storedTab(title)?.setAside?.length === 1, 10000);
      expectEqual(readFileSync(aside).equals(bytes), true, "the bytes set aside, after the saves");
      // Named again at the next start, with the text as last saved.
      await restart();
      await named();
      await show(title);
      expectEqual([await inPage(`return rs.dirty();`), bufferOf(id), readFileSync(aside).equals(bytes)], [true, converted, true], "after the next start");
      await small();
      await inBothThemes(inPage, async (theme) => {
        writeFileSync(join(artifacts, `set-aside-tab-900x600-${theme}.png`), await driver.screenshot());
      });
      rmSync(aside);
    });

    await check("a session.json over 64 MiB is kept aside, not copied; every tab's text comes back, one over 64 MiB set aside", async () => {
      const original = readFileSync(record, "utf8");
      const texts = () => tabBuffers(sessionFolder);
      let kept = null;
      let inode = null;
      let large = null;
      await restart(() => {
        kept = texts();
        large = Object.keys(kept).find((id) => kept[id].trim() !== "");
        truncateSync(join(sessionFolder, `${large}.sql`), 300 * MIB);
        truncateSync(record, 1024 * MIB);
        inode = statSync(record).ino;
      });
      try {
        const ids = Object.keys(kept).filter((id) => id !== large && kept[id].trim() !== "");
        const reason = `Not read at start: its unsaved text was larger than 64 MiB. It is kept in ${join(sessionFolder, `${large}.unread.sql`)}.`;
        await inPage(`await qv.waitFor("the set-aside text's tab", () => rs.tabs().some((t) => rs.unreadMark(rs.titleOf(t)) === args[0]), 10000);`, reason);
        expectEqual(statSync(join(sessionFolder, `${large}.unread.sql`)).size, 300 * MIB, "the text set aside");
        await inPage(`await qv.waitFor("the warning", () => document.body.textContent.includes("The last session could not be read"), 10000);`);
        const shown = await inPage(`return rs.tabs().length;`);
        if (shown < ids.length) throw new Error(`${shown} tabs for ${ids.length} texts`);
        const peak = peakMiB();
        console.log(`     the program's peak memory at a start over a 1 GiB session.json: ${peak.toFixed(0)} MiB`);
        if (peak > 768) throw new Error(`the start took ${peak.toFixed(0)} MiB`);
        // A tab change saves the session: the old file is kept under a second name, its bytes never copied.
        await showAnother();
        // An older session.json.bad (an earlier check's) is replaced.
        const bad = () => existsSync(`${record}.bad`) && statSync(`${record}.bad`);
        await until("the session saved", () => bad()?.ino === inode, 10000).catch(() => {});
        expectEqual([bad()?.ino, bad()?.size], [inode, 1024 * MIB], "session.json.bad");
        await until("the new session.json", () => statSync(record).size < MIB && JSON.parse(readFileSync(record, "utf8")).tabs.length === shown, 10000);
        for (const id of ids) expectEqual(bufferOf(id), kept[id], `the buffer of ${id}`);
      } finally {
        await restart(() => {
          rmSync(`${record}.bad`, { force: true });
          rmSync(join(sessionFolder, `${large}.unread.sql`), { force: true });
          writeFileSync(record, original);
        });
      }
    });

    await check("the close question names a tab's parameter values; its Save writes the text and keeps the tab open with them", async () => {
      const values = join(root, "values.sql");
      writeFileSync(values, "select :a from dual\n");
      await explorerAtRoot();
      await small();
      await openFromExplorer("values.sql", "select :a from dual");
      await typeInEditor("/* mine */ ");
      await inPage(`await qv.press("button", "Params", () => document.querySelector("nav[aria-label='Activity bar']"));
        const field = await qv.waitFor("the value's field", () => document.querySelector("ul[aria-label=Parameters] input[aria-label=a]"));
        field.focus();
        await qv.waitFor("its focus", () => document.activeElement === field);`);
      await type("42");
      await inPage(`await qv.waitFor("the value", () => document.querySelector("input[aria-label=a]")?.value === "42");`);
      await inBothThemes(inPage, async (theme) => {
        await clickAt(driver, await inPage(`return rs.crossOf("values.sql");`));
        const asked = await inPage(`return qv.text(await qv.waitFor("the question", rs.question));`);
        if (!asked.includes("The tab holds unsaved changes. Closing it without saving drops them. It also holds parameter values, which no file keeps: it stays open after a save.")) {
          throw new Error(`${theme}: the question says ${asked}`);
        }
        writeFileSync(join(artifacts, `close-question-values-900x600-${theme}.png`), await driver.screenshot());
        await type(KEY.ESCAPE);
        await inPage(`await qv.waitFor("the question to close", () => !rs.question());`);
      });
      await clickAt(driver, await inPage(`return rs.crossOf("values.sql");`));
      await inPage(`await qv.waitFor("the question", rs.question);
        await qv.press("button", "Save", rs.question);
        await qv.waitFor("the saved tab", () => !rs.question() && !rs.dirty(), 10000);`);
      expectEqual(readFileSync(values, "utf8"), "/* mine */ select :a from dual\n", "the file");
      expectEqual(await inPage(`return [rs.titleOf(rs.active()), document.querySelector("input[aria-label=a]")?.value];`), ["values.sql", "42"], "the tab and its value");
      await inPage(`await qv.press("button", "Explorer", () => document.querySelector("nav[aria-label='Activity bar']"));`);
    });
  } finally {
    await driver.request("POST", `/session/${driver.session}/window/rect`, { width: 1280, height: 800 }).catch(() => {});
    rmSync(root, { recursive: true, force: true });
  }
}
