// The Explorer section driven through the page as a user would: the last folder listed at start, a
// folder unfolded, a file made behind the program's back shown through the watch, New File and Rename
// through the tree's menu, Copy and Paste through the desktop's clipboard, Delete with its native
// confirmation, and the file search (Ctrl+P, two characters, Enter opens the hit in a tab). The tree
// and the search are saved as PNG files in both themes. Last, a file whose name is not UTF-8 beside one
// whose name holds a real U+FFFD: both show alike, and each row opens, copies, renames and deletes its
// own file.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { CONTEXT_MENU_AT, KEY, answerConfirmation, clickAt, keyboard, ok, requireTool, shownWindows, tool } from "./support.mjs";
import { PREFIX } from "./ui_workbench.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs in the page: the tree's rows as "<indent>name", the context menu of a row (or of the tree's
// empty area), and a menu item chosen by its text.
function explorerHelpers() {
  const tree = () => document.querySelector("[role=tree][aria-label=Files]");
  const inOrder = (els) => [...els].sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index));
  // The row named `name`, or the nth of the rows that show that name, top to bottom.
  const rowOf = (name, nth = 0) =>
    inOrder(tree()?.querySelectorAll(`[role=treeitem][aria-label="${CSS.escape(name)}"]`) ?? [])[nth];
  const rows = () =>
    inOrder(tree()?.querySelectorAll("[role=treeitem]") ?? [])
      .map((r) => "  ".repeat(Number(r.getAttribute("aria-level")) - 1) + r.getAttribute("aria-label"));
  // A point inside the element, for the driver's pointer: near its bottom left (the tree's empty area
  // lies below its rows).
  const pointIn = (el) => {
    const box = el.getBoundingClientRect();
    return [Math.round(box.left + 20), Math.round(box.bottom - 6)];
  };
  const target = (qv, name, nth = 0) =>
    name === null ? qv.waitFor("the tree", tree) : qv.waitFor(`the row ${name}`, () => rowOf(name, nth));
  const menuItem = (qv, item) =>
    qv.waitFor(`the menu item ${item}`, () =>
      [...document.querySelectorAll("[role=menuitem]")].find((e) => qv.text(e) === item && !e.hasAttribute("data-disabled")));
  return { tree, rowOf, rows, pointIn, target, menuItem };
}

// Runs `act` with the theme shown ("dark" or "light"), in both themes, the current one first, each
// drawn; leaves the theme as it found it. `inPage` runs with PREFIX.
export async function inBothThemes(inPage, act) {
  for (let i = 0; i < 2; i++) {
    const theme = await inPage(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return document.documentElement.classList.contains("dark") ? "dark" : "light";`);
    await act(theme);
    await inPage(`const label = args[0] === "dark" ? "Light mode" : "Dark mode";
      await qv.press("button", label, () => document.querySelector("nav[aria-label='Activity bar']"));
      await qv.waitFor("the other theme", () => document.documentElement.classList.contains("dark") === (args[0] !== "dark"));`, theme);
  }
}

export const EXPLORER = `const ex = (${explorerHelpers})();\n`;

// Opens the context menu of the tree's row `name` (null: the tree's empty area; `nth`: the nth row of that
// name) and chooses `item`; `inPage` runs with PREFIX and EXPLORER.
export async function treeMenu(driver, inPage, name, item, nth = 0) {
  await inPage(CONTEXT_MENU_AT, await inPage(`return ex.pointIn(await ex.target(qv, args[0], args[1]));`, name, nth));
  await clickAt(driver, await inPage(`return ex.pointIn(await ex.menuItem(qv, args[0]));`, item));
  await inPage(`await qv.waitFor("the menu to close", () => !document.querySelector("[role=menu]"));`);
}

export async function explorerChecks({ check, driver, invoke, expectEqual, restart, artifacts }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + EXPLORER + body, ...args);
  const { type, chord } = keyboard(driver);
  // Opens the context menu of the row `name` (null: the tree's empty area; `nth`: the nth row of that
  // name) and chooses `item`.
  const menu = (name, item, nth = 0) => treeMenu(driver, inPage, name, item, nth);
  const rowsBecome = (expected, what) =>
    inPage(`await qv.waitFor(args[1], () => JSON.stringify(ex.rows()) === JSON.stringify(args[0]), 10000);`, expected, what)
      .catch(async (e) => {
        throw new Error(`${e.message}: rows ${JSON.stringify(await inPage("return ex.rows();"))}`);
      });
  const shootBothThemes = (name) =>
    inBothThemes(inPage, async (theme) => writeFileSync(join(artifacts, `${name}-${theme}.png`), await driver.screenshot()));

  const root = mkdtempSync(join(tmpdir(), "qv-e2e-explorer-"));
  mkdirSync(join(root, "zeta"));
  writeFileSync(join(root, "zeta", "inner.sql"), "select 1 from dual\n");
  writeFileSync(join(root, "Alpha.sql"), "select 2 from dual\n");
  writeFileSync(join(root, "b.txt"), "b\n");
  let opened = false;
  try {
    await check("the last folder is listed at start, folders first, and a folder unfolds", async () => {
      await ok(invoke, "set_last_folder", { path: root });
      await restart();
      await rowsBecome(["zeta", "Alpha.sql", "b.txt"], "the folder's rows");
      await inPage(`(await qv.waitFor("zeta", () => ex.rowOf("zeta"))).click();`);
      await rowsBecome(["zeta", "  inner.sql", "Alpha.sql", "b.txt"], "the unfolded folder");
      opened = true;
    });

    await check("a file made behind the program's back shows up through the folder watch", async () => {
      if (!opened) throw new Error("no folder open");
      // The watch is set up in the background: write until the tree shows the file.
      let shown = false;
      for (let i = 0; i < 10 && !shown; i++) {
        writeFileSync(join(root, "zeta", "behind.sql"), "select 3 from dual\n");
        shown = await inPage(`return await qv.waitFor("behind.sql", () => ex.rowOf("behind.sql"), 1500).then(() => true, () => false);`);
        if (!shown) rmSync(join(root, "zeta", "behind.sql"));
      }
      if (!shown) throw new Error("the new file never showed in the tree");
      await rowsBecome(["zeta", "  behind.sql", "  inner.sql", "Alpha.sql", "b.txt"], "the rows with the new file");
    });

    await check("a file is created and renamed through the tree's menu", async () => {
      if (!opened) throw new Error("no folder open");
      await menu(null, "New File");
      await inPage(`const field = await qv.waitFor("the name field", () => document.querySelector("input[aria-label='filename.ext']"));
        await qv.waitFor("the field's focus", () => document.activeElement === field);`);
      await type(`made.sql${KEY.ENTER}`);
      await rowsBecome(["zeta", "  behind.sql", "  inner.sql", "Alpha.sql", "b.txt", "made.sql"], "the created file");
      if (!existsSync(join(root, "made.sql"))) throw new Error("made.sql is not on disk");

      // Renaming selects the name before the extension: typing replaces just that.
      await menu("made.sql", "Rename");
      await inPage(`const field = await qv.waitFor("the rename field", () => document.querySelector("input[aria-label='New name']"));
        await qv.waitFor("the field's focus", () => document.activeElement === field);`);
      await type(`renamed${KEY.ENTER}`);
      await rowsBecome(["zeta", "  behind.sql", "  inner.sql", "Alpha.sql", "b.txt", "renamed.sql"], "the renamed file");
      expectEqual([existsSync(join(root, "made.sql")), existsSync(join(root, "renamed.sql"))], [false, true], "on disk");
    });

    await check("Copy puts the file on the desktop's clipboard and Paste copies it into a folder", async () => {
      if (!opened) throw new Error("no folder open");
      await menu("Alpha.sql", "Copy");
      const list = tool("xclip", ["-o", "-selection", "clipboard", "-t", "x-special/gnome-copied-files"], { timeout: 5000 }).toString();
      expectEqual(list, `copy\nfile://${join(root, "Alpha.sql")}`, "the clipboard's list");
      await menu("zeta", "Paste");
      await rowsBecome(["zeta", "  Alpha.sql", "  behind.sql", "  inner.sql", "Alpha.sql", "b.txt", "renamed.sql"], "the pasted file");
      if (!existsSync(join(root, "zeta", "Alpha.sql"))) throw new Error("the pasted file is not on disk");
      await shootBothThemes("explorer");
    });

    await check("Delete asks first: declining keeps the file, confirming deletes it", async () => {
      if (!opened) throw new Error("no folder open");
      requireTool("xdotool");
      for (const [answer, kept] of [["Cancel", true], ["OK", false]]) {
        const before = shownWindows();
        await menu("b.txt", "Delete");
        answerConfirmation(before, answer);
        if (kept) {
          await sleep(500);
          if (!existsSync(join(root, "b.txt"))) throw new Error("declining deleted the file");
        }
      }
      await rowsBecome(["zeta", "  Alpha.sql", "  behind.sql", "  inner.sql", "Alpha.sql", "renamed.sql"], "the rows after deleting");
      if (existsSync(join(root, "b.txt"))) throw new Error("b.txt is still on disk");
    });

    await check("Ctrl+P searches the folder's names and Enter opens the hit in a tab", async () => {
      if (!opened) throw new Error("no folder open");
      await inPage(`document.activeElement?.blur();`);
      await chord(KEY.CONTROL, "p");
      await inPage(`await qv.waitFor("the search field's focus", () => document.activeElement?.getAttribute("role") === "searchbox");`);
      await type("be");
      const hits = await inPage(`const tree = () => document.querySelector("[role=tree][aria-label='Search results']");
        await qv.waitFor("the hit", () => tree()?.querySelector("[role=treeitem][aria-label='behind.sql']"), 10000);
        return [...tree().querySelectorAll("[role=treeitem]")].map((r) => r.getAttribute("aria-label"));`);
      expectEqual(hits, ["zeta", "behind.sql"], "the hit tree");
      await shootBothThemes("file-search");
      await type(KEY.ENTER);
      await inPage(`await qv.waitFor("the tab of behind.sql", () =>
        [...document.querySelectorAll("[role=tab]")].some((t) => qv.text(t) === "behind.sql" && t.getAttribute("aria-selected") === "true"));`);
    });

    await check("a file whose name is not UTF-8 is opened, copied, renamed and deleted as itself, beside a real U+FFFD", async () => {
      if (!opened) throw new Error("no folder open");
      await inPage(`await qv.press("button", "Clear search", () => document);`);
      // The two names differ on disk and show alike: the byte FF, and the character U+FFFD.
      const shown = "report\uFFFD.sql";
      const odd = join(root, "odd");
      const bytesOf = (name) => Buffer.concat([Buffer.from(odd + "/"), name]);
      const files = {
        ff: { path: bytesOf(Buffer.from([...Buffer.from("report"), 0xff, ...Buffer.from(".sql")])), text: "select 'byte ff' from dual" },
        fffd: { path: bytesOf(Buffer.from(shown)), text: "select 'u+fffd' from dual" },
      };
      // Made aside and moved in, so the watch sees one new folder.
      const making = mkdtempSync(join(tmpdir(), "qv-e2e-odd-"));
      for (const f of Object.values(files)) writeFileSync(Buffer.concat([Buffer.from(making + "/"), f.path.subarray(odd.length + 1)]), f.text);
      renameSync(making, odd);
      const rest = ["zeta", "  Alpha.sql", "  behind.sql", "  inner.sql", "Alpha.sql", "renamed.sql"];
      await rowsBecome(["odd", ...rest], "the new folder");
      await inPage(`(await qv.waitFor("odd", () => ex.rowOf("odd"))).click();`);
      await rowsBecome(["odd", `  ${shown}`, `  ${shown}`, ...rest], "both files, shown alike");

      // Each row opens its own file in a tab of its own.
      const editorText = `const editorText = () => qv.text(document.querySelector(".monaco-editor .view-lines")).replace(/\\u00a0/g, " ");\n`;
      const texts = [];
      for (const nth of [0, 1]) {
        texts.push(await inPage(editorText + `(await qv.waitFor("the row", () => ex.rowOf(args[0], args[1]))).click();
          return await qv.waitFor("the file's text", () => { const t = editorText(); return args[2].includes(t) && !args[3].includes(t) && t; }, 10000);`,
          shown, nth, [files.ff.text, files.fffd.text], texts));
      }
      const first = texts[0] === files.ff.text ? files.ff : files.fffd;
      const second = first === files.ff ? files.fffd : files.ff;

      // Copy puts the first row's own file on the clipboard (its bytes, percent-encoded), and Paste copies that file.
      await menu(shown, "Copy", 0);
      const list = tool("xclip", ["-o", "-selection", "clipboard", "-t", "x-special/gnome-copied-files"], { timeout: 5000 }).toString();
      const uri = list.split("\n")[1] ?? "";
      const uriBytes = Buffer.from(uri.replace(/^file:\/\//, "").split(/(%[0-9A-Fa-f]{2})/).flatMap((part) =>
        part.startsWith("%") ? [parseInt(part.slice(1), 16)] : [...Buffer.from(part)]));
      if (!uriBytes.equals(first.path)) throw new Error(`the clipboard names ${uri}`);
      await menu("zeta", "Paste");
      await rowsBecome(["odd", `  ${shown}`, `  ${shown}`, "zeta", "  Alpha.sql", "  behind.sql", "  inner.sql", `  ${shown}`, "Alpha.sql", "renamed.sql"],
        "the pasted file");
      expectEqual(readFileSync(Buffer.concat([Buffer.from(join(root, "zeta") + "/"), first.path.subarray(odd.length + 1)]), "utf8"), first.text, "the pasted file");

      // Rename acts on the first row's file, and the other keeps its name.
      await menu(shown, "Rename", 0);
      await inPage(`const field = await qv.waitFor("the rename field", () => document.querySelector("input[aria-label='New name']"));
        await qv.waitFor("the field's focus", () => document.activeElement === field);`);
      await type(`renamed-odd${KEY.ENTER}`);
      await rowsBecome(["odd", "  renamed-odd.sql", `  ${shown}`, "zeta", "  Alpha.sql", "  behind.sql", "  inner.sql", `  ${shown}`, "Alpha.sql", "renamed.sql"],
        "the renamed file");
      expectEqual(readFileSync(join(odd, "renamed-odd.sql"), "utf8"), first.text, "the renamed file");
      expectEqual(readFileSync(second.path, "utf8"), second.text, "the other file");

      // Delete removes the second row's file, the one left in the folder.
      const before = shownWindows();
      await menu(shown, "Delete", 0);
      answerConfirmation(before, "OK");
      await rowsBecome(["odd", "  renamed-odd.sql", "zeta", "  Alpha.sql", "  behind.sql", "  inner.sql", `  ${shown}`, "Alpha.sql", "renamed.sql"],
        "the rows after deleting");
      expectEqual(readdirSync(odd), ["renamed-odd.sql"], "what is left in the folder");
    });
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}
