// The Explorer section against a back end with a disk of its own: opening a
// folder, the tree and its menus, the name fields, paste, delete, keeping
// current through the folder watch, and the file search.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, screenTests, setEditorText, waitForCall, waitForWarning } from "./harness.mjs";
import { disk, withLastFolder } from "./disk.mjs";

const screens = screenTests();

const ROOT = "/home/me/sql";
const DISK = [`${ROOT}/reports/`, `${ROOT}/reports/2024/`, `${ROOT}/reports/2024/sales.sql`, `${ROOT}/reports/notes.txt`, `${ROOT}/empty/`, `${ROOT}/a.b.sql`, `${ROOT}/README.md`];

const openAt = (root = ROOT, paths = DISK, replies = {}) => screens.open({ ...withLastFolder(root), ...replies }, disk(paths));
const tree = (page) => page.getByRole("tree", { name: "Files" });
const row = (page, name) => tree(page).getByRole("treeitem", { name, exact: true });
const rowNames = (page) => tree(page).getByRole("treeitem").evaluateAll((rows) => rows.map((r) => `${"  ".repeat(r.getAttribute("aria-level") - 1)}${r.getAttribute("aria-label")}`));
const menu = async (target, item) => {
  await target.click({ button: "right" });
  await target.page().getByRole("menuitem", { name: item, exact: true }).click();
  await target.page().getByRole("menu").waitFor({ state: "detached" });
};
const toast = (page, title) => page.locator("[data-sonner-toast]").filter({ has: page.locator("[data-title]", { hasText: title }) });
const lastCall = async (page, cmd) => (await calls(page, cmd)).at(-1)?.args;

describe("opening a folder", () => {
  it("lists lastFolder at start; the dialog starts at the root; Focus and back change the shown root", async () => {
    const { page } = await openAt(ROOT, DISK, { "shell:dialog_folder": { value: `${ROOT}/reports` } });
    await row(page, "reports").waitFor();
    assert.deepEqual(await rowNames(page), ["empty", "reports", "a.b.sql", "README.md"]);
    assert.equal(await row(page, "a.b.sql").locator("[data-icon]").getAttribute("data-icon"), "sql");
    assert.equal(await row(page, "README.md").locator("[data-icon]").getAttribute("data-icon"), "file");
    assert.deepEqual(await lastCall(page, "watch_folder"), { path: ROOT });

    await menu(row(page, "reports"), "Focus");
    await row(page, "2024").waitFor();
    await page.getByRole("button", { name: "Back to sql" }).click();
    await row(page, "README.md").waitFor();

    await page.getByRole("button", { name: "Open a different folder" }).click();
    await row(page, "notes.txt").waitFor();
    assert.deepEqual((await calls(page, "shell:dialog_folder")).map((c) => c.args), [{ defaultPath: ROOT }]);
    assert.deepEqual(await lastCall(page, "set_last_folder"), { path: `${ROOT}/reports` });
    // The old root's watch stopped before the new one started.
    const order = (await calls(page)).filter((c) => /watch_folder$/.test(c.cmd)).map((c) => `${c.cmd} ${c.args.path ?? ""}`.trim());
    assert.deepEqual(order.slice(-2), ["unwatch_folder", `watch_folder ${ROOT}/reports`]);
    await page.close();
  });

  it("a root that cannot be listed shows the error, and a folder that cannot shows it under itself until it lists", async () => {
    const { page } = await openAt(`${ROOT}/gone`);
    await tree(page).getByText(`${ROOT}/gone: No such file or directory (os error 2)`).waitFor();

    await page.goto("about:blank");
    const second = await openAt();
    await row(second.page, "reports").waitFor();
    await second.page.evaluate(() => window.__disk.fail("list_dir", "Permission denied (os error 13)"));
    await row(second.page, "reports").click();
    await tree(second.page).getByText("Permission denied (os error 13)").waitFor();
    await row(second.page, "reports").click(); // fold
    await row(second.page, "reports").click(); // and again: listed this time
    await row(second.page, "2024").waitFor();
    assert.equal(await tree(second.page).getByText("Permission denied (os error 13)").count(), 0);
    await page.close();
    await second.page.close();
  });
});

describe("the tree", () => {
  it("expands and folds, indents 8 + 12 × depth, and opens a file in a tab", async () => {
    const { page } = await openAt();
    await row(page, "reports").click();
    await row(page, "2024").click();
    await row(page, "sales.sql").waitFor();
    assert.deepEqual(await rowNames(page), ["empty", "reports", "  2024", "    sales.sql", "  notes.txt", "a.b.sql", "README.md"]);
    const pad = (name) => row(page, name).evaluate((r) => r.style.paddingLeft);
    assert.deepEqual([await pad("reports"), await pad("2024"), await pad("sales.sql")], ["8px", "20px", "32px"]);
    assert.equal(await row(page, "reports").getAttribute("aria-expanded"), "true");

    await page.evaluate(() => window.__mock.set("read_text_file", { value: { text: "select 1 from dual", encoding: "UTF-8" } }));
    await row(page, "sales.sql").click();
    await page.getByRole("tab", { name: "sales.sql", selected: true }).waitFor();
    assert.deepEqual(await lastCall(page, "read_text_file"), { path: `${ROOT}/reports/2024/sales.sql` });
    assert.equal(await row(page, "sales.sql").getAttribute("aria-selected"), "true", "the active tab's file is highlighted");

    await row(page, "reports").click();
    assert.deepEqual(await rowNames(page), ["empty", "reports", "a.b.sql", "README.md"]);
    await page.close();
  });

  it("a folder of 20,000 entries unfolds with only the rows in view drawn", async () => {
    const { page } = await openAt(ROOT, [...DISK]);
    await page.evaluate(() => window.__disk.fill("/home/me/sql/huge", 20000));
    await page.evaluate(() => window.__mock.emit("fs://changed", ["/home/me/sql"]));
    await row(page, "huge").click();
    await row(page, "file-00001.sql").waitFor();
    const drawn = await tree(page).getByRole("treeitem").count();
    assert.ok(drawn < 100, `${drawn} rows drawn`);
    await tree(page).evaluate((t) => (t.scrollTop = t.scrollHeight));
    await row(page, "README.md").waitFor();
    await page.close();
  });
});

describe("file operations", () => {
  it("creates a file inline in a folder and renames it with the stem selected", async () => {
    const { page } = await openAt();
    await menu(row(page, "empty"), "New File");
    // The field has the keyboard once the menu is gone, and nothing finished it meanwhile: typed keys go in.
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "filename.ext");
    await page.keyboard.type("  q1.sql ");
    await page.keyboard.press("Enter");
    await row(page, "q1.sql").waitFor();
    assert.deepEqual(await lastCall(page, "create_file"), { path: `${ROOT}/empty/q1.sql` });
    assert.equal(await row(page, "q1.sql").getAttribute("aria-level"), "2");

    await menu(row(page, "a.b.sql"), "Rename");
    const rename = tree(page).getByRole("textbox");
    assert.deepEqual(await rename.evaluate((f) => [f.value, f.selectionStart, f.selectionEnd, document.activeElement === f]), ["a.b.sql", 0, 3, true]);
    await page.keyboard.press("Enter"); // its own name: nothing is called
    await menu(row(page, "a.b.sql"), "Rename");
    await tree(page).getByRole("textbox").fill("x/y.sql"); // a slash: nothing is called
    await tree(page).getByRole("textbox").press("Enter");
    assert.equal((await calls(page, "rename_path")).length, 0);

    await menu(row(page, "a.b.sql"), "Rename");
    await tree(page).getByRole("textbox").fill("c.sql");
    await tree(page).getByRole("textbox").press("Enter");
    await row(page, "c.sql").waitFor();
    assert.deepEqual(await lastCall(page, "rename_path"), { from: `${ROOT}/a.b.sql`, to: `${ROOT}/c.sql` });
    assert.equal(await row(page, "a.b.sql").count(), 0);
    await page.close();
  });

  it("Escape cancels; a blank name does nothing; leaving the field commits once; a failure shows its toast", async () => {
    const { page } = await openAt();
    await row(page, "README.md").waitFor();
    const emptyArea = async (item) => {
      await tree(page).click({ button: "right", position: { x: 60, y: 300 } });
      await page.getByRole("menuitem", { name: item, exact: true }).click();
      await page.getByRole("menu").waitFor({ state: "detached" });
    };
    await emptyArea("New Folder");
    assert.equal(await tree(page).getByRole("textbox").evaluate((f) => f.closest("[data-index]").dataset.index), "0");
    await page.getByPlaceholder("folder name").fill("never");
    await page.getByPlaceholder("folder name").press("Escape");
    assert.equal(await page.getByPlaceholder("folder name").count(), 0);
    await menu(row(page, "README.md"), "Rename");
    await tree(page).getByRole("textbox").fill("   ");
    await tree(page).getByRole("textbox").press("Enter");

    // The window losing the focus is no leaving of the field: it keeps its text.
    await menu(row(page, "README.md"), "Rename");
    await tree(page).getByRole("textbox").fill("kept.md");
    await tree(page).getByRole("textbox").evaluate((f) => {
      const hasFocus = document.hasFocus;
      document.hasFocus = () => false;
      f.blur();
      document.hasFocus = hasFocus;
      f.focus();
    });
    assert.equal(await tree(page).getByRole("textbox").inputValue(), "kept.md");
    await tree(page).getByRole("textbox").press("Escape");

    await emptyArea("New Folder");
    await page.getByPlaceholder("folder name").fill("reports");
    await page.getByRole("searchbox").click(); // leaving the field commits
    const failed = toast(page, "Failed to create folder");
    await failed.waitFor();
    assert.equal(await failed.locator("[data-description]").textContent(), "A file or folder with that name already exists");
    assert.deepEqual((await calls(page, "create_dir")).map((c) => c.args), [{ path: `${ROOT}/reports` }]);
    assert.equal((await calls(page, "rename_path")).length, 0);
    await page.close();
  });
});

describe("clipboard and delete", () => {
  it("a paste of three files of which one vanished warns 'Pasted 2, skipped 1' with its name", async () => {
    const { page } = await openAt();
    await row(page, "empty").waitFor();
    await waitForCall(page, "clipboard_files"); // read when the section is first shown
    await page.evaluate((root) => {
      window.__disk.state.clipboard = { paths: [`${root}/a.b.sql`, `${root}/gone.sql`, `${root}/README.md`], cut: false };
    }, ROOT);
    await row(page, "empty").click({ button: "right" });
    const paste = page.getByRole("menuitem", { name: "Paste", exact: true });
    await page.waitForFunction(() => !document.querySelector('[role=menuitem][data-disabled]'));
    await paste.click();
    const warned = toast(page, "Pasted 2, skipped 1");
    await warned.waitFor();
    assert.equal(await warned.getAttribute("data-type"), "warning");
    assert.equal(await warned.locator("[data-description]").textContent(), "gone.sql: no longer exists");
    assert.deepEqual(await lastCall(page, "paste_files"), { destDir: `${ROOT}/empty` });
    await row(page, "empty").click();
    await row(page, "README.md").nth(0).waitFor();
    assert.deepEqual((await rowNames(page)).slice(0, 3), ["empty", "  a.b.sql", "  README.md"]);
    await page.close();
  });

  it("Copy as Path copies the path; Cut puts the file on the clipboard as a move; nothing pasted warns so; failures carry the error text", async () => {
    const { page } = await openAt();
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    await menu(row(page, "a.b.sql"), "Copy as Path");
    await page.waitForFunction(async (path) => (await navigator.clipboard.readText()) === path, `${ROOT}/a.b.sql`);

    await menu(row(page, "README.md"), "Cut");
    await waitForCall(page, "clipboard_copy_files");
    assert.deepEqual(await lastCall(page, "clipboard_copy_files"), { paths: [`${ROOT}/README.md`], cut: true });
    await page.evaluate(() => window.__disk.remove("/home/me/sql/README.md"));
    await menu(row(page, "empty"), "Paste");
    await toast(page, "Nothing could be pasted").waitFor();

    await page.evaluate(() => window.__disk.fail("clipboard_copy_files", "The clipboard is not available"));
    await menu(row(page, "a.b.sql"), "Copy");
    const failed = toast(page, "Failed to copy");
    await failed.waitFor();
    assert.equal(await failed.locator("[data-description]").textContent(), "The clipboard is not available");

    await page.evaluate(() => window.__disk.fail("paste_files", "The clipboard has no files on it"));
    await tree(page).click({ button: "right", position: { x: 60, y: 300 } });
    await page.getByRole("menuitem", { name: "Paste", exact: true }).click();
    await toast(page, "Failed to paste").waitFor();
    await page.close();
  });

  it("Paste stays disabled while the clipboard holds no files or cannot be read", async () => {
    const { page } = await openAt();
    await page.evaluate(() => window.__disk.fail("clipboard_files", "No clipboard", Infinity));
    await row(page, "README.md").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Rename" }).waitFor();
    assert.equal(await page.getByRole("menuitem", { name: "Paste", exact: true }).getAttribute("data-disabled"), "");
    await page.close();
  });

  it("deleting a folder asks with the extra sentence; declining calls nothing; consenting deletes it", async () => {
    const { page } = await openAt();
    await menu(row(page, "reports"), "Delete");
    await waitForCall(page, "shell:dialog_confirm");
    assert.deepEqual(await lastCall(page, "shell:dialog_confirm"), { message: 'Delete "reports"? This deletes the folder and everything inside it.' });
    assert.equal((await calls(page, "delete_path")).length, 0);

    await page.evaluate(() => window.__mock.set("shell:dialog_confirm", { value: true }));
    await menu(row(page, "a.b.sql"), "Delete");
    await waitForCall(page, "delete_path");
    assert.deepEqual((await calls(page, "shell:dialog_confirm")).at(-1).args, { message: 'Delete "a.b.sql"?' });
    assert.deepEqual(await lastCall(page, "delete_path"), { path: `${ROOT}/a.b.sql`, isDir: false });
    await page.waitForFunction(() => !document.querySelector('[role=treeitem][aria-label="a.b.sql"]'));

    await page.evaluate(() => window.__disk.fail("delete_path", "Permission denied (os error 13)"));
    await menu(row(page, "reports"), "Delete");
    await toast(page, "Failed to delete").waitFor();
    await page.close();
  });
  it("deleting names the unsaved edits of open tabs; the tabs of what was deleted stay, marked as no longer on disk", async () => {
    const { page } = await openAt();
    await page.evaluate(() => window.__mock.set("read_text_file", { value: { text: "select 1 from dual", encoding: "UTF-8", stamp: "v1" } }));
    const tab = (name) => page.getByRole("tab", { name });
    const gone = (name) => tab(name).getByRole("img", { name: "No longer on disk" });
    const open = async (name, edit) => {
      await row(page, name).click();
      await tab(name).and(page.getByRole("tab", { selected: true })).waitFor();
      if (edit) await setEditorText(page, `select '${name}' from dual`);
    };
    await open("a.b.sql", true);
    await open("README.md", false);
    await row(page, "reports").click();
    await row(page, "2024").click();
    await open("sales.sql", true);
    await tab("sales.sql").getByLabel("Unsaved changes").waitFor();
    const asked = async () => (await calls(page, "shell:dialog_confirm")).at(-1).args.message;

    await menu(row(page, "a.b.sql"), "Delete");
    await waitForCall(page, "shell:dialog_confirm");
    assert.equal(await asked(), 'Delete "a.b.sql"? Its open tab holds unsaved edits.');
    assert.equal(await gone("a.b.sql").count(), 0, "declined: nothing happened to the tab");

    await page.evaluate(() => window.__mock.set("shell:dialog_confirm", { value: true }));
    await menu(row(page, "reports"), "Delete");
    await gone("sales.sql").waitFor();
    assert.equal(await asked(), 'Delete "reports"? This deletes the folder and everything inside it. Open tabs hold unsaved edits of files in it: sales.sql.');
    await menu(row(page, "README.md"), "Delete");
    await gone("README.md").waitFor();
    assert.equal(await asked(), 'Delete "README.md"?');
    assert.deepEqual(await page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab").allInnerTexts(), ["untitled-1.sql", "a.b.sql", "README.md", "sales.sql"]);
    assert.equal(await gone("a.b.sql").count(), 0);
    await page.close();
  });
});

describe("keeping the tree current", () => {
  it("fs://changed lists an open folder again, forgets a folded one, and a vanished folder's state goes", async () => {
    const { page } = await openAt();
    await row(page, "reports").click();
    await row(page, "2024").click();
    await row(page, "sales.sql").waitFor();
    await row(page, "2024").click(); // folded, its entries kept
    await page.evaluate(() => window.__disk.add("/home/me/sql/reports/new.sql"));
    await row(page, "new.sql").waitFor();
    await page.evaluate(() => {
      window.__disk.add("/home/me/sql/reports/2024/q4.sql");
    });
    await row(page, "2024").click(); // listed afresh
    await row(page, "q4.sql").waitFor();

    // Another program removes reports/2024; the watch reports reports.
    await page.evaluate(() => {
      window.__disk.remove("/home/me/sql/reports/2024");
      window.__mock.emit("fs://changed", ["/home/me/sql/reports"]);
    });
    await page.waitForFunction(() => !document.querySelector('[role=treeitem][aria-label="2024"]'));
    // Made again empty: it shows folded, its old state gone.
    await page.evaluate(() => window.__disk.add("/home/me/sql/reports/2024", true));
    await row(page, "2024").waitFor();
    assert.equal(await row(page, "2024").getAttribute("aria-expanded"), "false");
    await page.close();
  });

  it("a failed watch warns on the console and refreshes everything when the window gains focus", async () => {
    const { page, warnings } = await openAt();
    await page.evaluate(() => window.__disk.fail("watch_folder", "inotify limit reached"));
    await page.getByRole("button", { name: "Open a different folder" }).waitFor();
    await page.evaluate(() => window.__mock.set("shell:dialog_folder", { value: "/home/me/sql/reports" }));
    await page.getByRole("button", { name: "Open a different folder" }).click();
    await waitForWarning(warnings, "Couldn't watch folder: inotify limit reached");
    await row(page, "2024").click();
    await row(page, "sales.sql").waitFor();
    await page.evaluate(() => {
      window.__disk.add("/home/me/sql/reports/2024/late.sql");
      window.__disk.add("/home/me/sql/reports/top.sql");
    });
    const before = (await calls(page, "list_dir")).length;
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await row(page, "late.sql").waitFor();
    await row(page, "top.sql").waitFor();
    await waitForCall(page, "invalidate_search_index");
    assert.equal((await calls(page, "list_dir")).length - before, 2, "the root and the one open folder");
    await page.close();
  });
});

describe("file search", () => {
  const results = (page) => page.getByRole("tree", { name: "Search results" });
  const hitNames = (page) =>
    results(page).getByRole("treeitem").evaluateAll((rows) =>
      rows.map((r) => `${"  ".repeat(r.getAttribute("aria-level") - 1)}${r.getAttribute("aria-label")}${r.dataset.match ? " *" : ""}`),
    );
  const status = (page) => page.getByRole("status");

  it("asks once after quick typing, shows dim folders above the hits, and opens the chosen one with the keyboard", async () => {
    const { page } = await openAt();
    await row(page, "README.md").waitFor();
    const field = page.getByPlaceholder("Search sql");
    await field.pressSequentially("s", { delay: 10 });
    await page.waitForTimeout(300);
    assert.equal((await calls(page, "search_paths")).length, 0, "one character asks nothing");
    assert.ok(await tree(page).isVisible());
    await field.fill("sal");
    await status(page).filter({ hasText: "1 match · names and paths only" }).waitFor();
    assert.deepEqual((await calls(page, "search_paths")).map((c) => c.args), [{ root: ROOT, query: "sal", limit: 200 }]);
    assert.deepEqual(await hitNames(page), ["reports", "  2024", "    sales.sql *"]);
    assert.equal(await results(page).getByRole("treeitem", { name: "sales.sql" }).locator("mark").textContent(), "sal");

    await field.fill("e .");
    await status(page).filter({ hasText: "3 matches" }).waitFor();
    // Folders first at each level, then names by lower case; the first hit is the active row.
    assert.deepEqual(await hitNames(page), ["reports", "  2024", "    sales.sql *", "  notes.txt *", "README.md *"]);
    assert.equal(await results(page).getByRole("treeitem", { selected: true }).getAttribute("aria-label"), "sales.sql");
    for (const _ of [1, 2, 3, 4, 5, 6]) await field.press("ArrowDown");
    await field.press("ArrowUp");
    assert.equal(await results(page).getByRole("treeitem", { selected: true }).getAttribute("aria-label"), "notes.txt");
    await page.evaluate(() => window.__mock.set("read_text_file", { value: { text: "notes", encoding: "UTF-8" } }));
    await field.press("Enter");
    await page.getByRole("tab", { name: "notes.txt", selected: true }).waitFor();
    assert.equal(await field.inputValue(), "e .", "a file keeps the search");

    await field.press("Escape");
    assert.equal(await field.inputValue(), "");
    await row(page, "README.md").waitFor();
    await page.close();
  });

  it("asks again while the index is built, says so, and choosing a folder focuses it", async () => {
    const { page } = await openAt();
    await page.evaluate(() => (window.__disk.state.indexingAnswers = 2));
    await page.getByPlaceholder("Search sql").fill("report");
    await status(page).filter({ hasText: "Indexing sql… 4 matches so far · 7 entries read" }).waitFor();
    await status(page).filter({ hasText: "4 matches · names and paths only" }).waitFor();
    assert.equal((await calls(page, "search_paths")).length, 3);

    await results(page).getByRole("treeitem", { name: "reports" }).click();
    await row(page, "2024").waitFor();
    assert.equal(await page.getByPlaceholder("Search reports").inputValue(), "");
    await page.getByRole("button", { name: "Back to sql" }).waitFor();
    await page.close();
  });

  it("shows no matches, a failure's text, and the large-folder note", async () => {
    const { page } = await openAt();
    const field = page.getByPlaceholder("Search sql");
    await field.fill("zzz");
    await status(page).filter({ hasText: "No matches in sql" }).waitFor();
    await page.evaluate(() => window.__disk.fail("search_paths", "/home/me/sql is not a folder"));
    await field.fill("zzzz");
    await status(page).filter({ hasText: "/home/me/sql is not a folder" }).waitFor();
    await page.evaluate(() => (window.__disk.state.partial = true));
    await field.fill("sql");
    await status(page).filter({ hasText: "2 matches · names and paths only · folder too large — only the first 7 entries are searched" }).waitFor();
    await page.close();
  });

  it("a change in the folder runs the search again", async () => {
    const { page } = await openAt();
    await page.getByPlaceholder("Search sql").fill("q9");
    await status(page).filter({ hasText: "No matches in sql" }).waitFor();
    await page.evaluate(() => window.__disk.add("/home/me/sql/empty/q9.sql"));
    await status(page).filter({ hasText: "1 match" }).waitFor();
    assert.deepEqual(await hitNames(page), ["empty", "  q9.sql *"]);
    await page.close();
  });

  it("Reveal in tree clears the search, unfolds the folders down to the entry and highlights it for 2.5 s", async () => {
    const { page } = await openAt();
    await page.getByPlaceholder("Search sql").fill("sales");
    const hit = results(page).getByRole("treeitem", { name: "sales.sql" });
    await hit.click({ button: "right" });
    assert.deepEqual(await page.getByRole("menu").getByRole("menuitem").allTextContents(), ["Reveal in tree", "Cut", "Copy", "Copy as Path", "Delete"]);
    await page.getByRole("menuitem", { name: "Reveal in tree" }).click();
    const revealed = row(page, "sales.sql");
    await revealed.waitFor();
    assert.equal(await revealed.getAttribute("data-revealed"), "true");
    assert.equal(await page.getByPlaceholder("Search sql").inputValue(), "");
    assert.deepEqual((await calls(page, "list_dir")).map((c) => c.args.path).slice(-2), [`${ROOT}/reports`, `${ROOT}/reports/2024`]);
    await page.waitForFunction(() => !document.querySelector("[data-revealed]"), null, { timeout: 30000 });
    await page.close();
  });

  it("Ctrl+P focuses the search from the editor and selects its text; Ctrl+Shift+P does not", async () => {
    const { page } = await openAt();
    const field = page.getByPlaceholder("Search sql");
    await field.fill("abc");
    await page.locator(".monaco-editor .view-lines").click();
    await page.keyboard.press("Control+Shift+P");
    assert.equal(await field.evaluate((f) => f === document.activeElement), false);
    await page.keyboard.press("Control+p");
    assert.deepEqual(await field.evaluate((f) => [f === document.activeElement, f.selectionStart, f.selectionEnd]), [true, 0, 3]);

    // With another section shown, the key opens the Explorer first.
    await page.getByRole("button", { name: "Params" }).click();
    await page.keyboard.press("Control+p");
    await page.getByPlaceholder("Search sql").waitFor();
    assert.equal(await page.getByPlaceholder("Search sql").evaluate((f) => f === document.activeElement), true);
    await page.close();
  });
});
