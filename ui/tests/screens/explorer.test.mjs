// The Explorer section against a back end with a disk of its own: opening a
// folder, the tree and its menus, the name fields, paste, delete, keeping
// current through the folder watch, and the file search.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, screenTests, waitForCall, waitForWarning } from "./harness.mjs";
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
    const field = page.getByPlaceholder("filename.ext");
    await field.fill("  q1.sql ");
    await field.press("Enter");
    await row(page, "q1.sql").waitFor();
    assert.deepEqual(await lastCall(page, "create_file"), { path: `${ROOT}/empty/q1.sql` });
    assert.equal(await row(page, "q1.sql").getAttribute("aria-level"), "2");

    await menu(row(page, "a.b.sql"), "Rename");
    const rename = tree(page).getByRole("textbox");
    assert.deepEqual(await rename.evaluate((f) => [f.value, f.selectionStart, f.selectionEnd]), ["a.b.sql", 0, 3]);
    await rename.press("Enter"); // its own name: nothing is called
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
    };
    await emptyArea("New Folder");
    assert.equal(await tree(page).getByRole("textbox").evaluate((f) => f.closest("[data-index]").dataset.index), "0");
    await page.getByPlaceholder("folder name").fill("never");
    await page.getByPlaceholder("folder name").press("Escape");
    assert.equal(await page.getByPlaceholder("folder name").count(), 0);
    await menu(row(page, "README.md"), "Rename");
    await tree(page).getByRole("textbox").fill("   ");
    await tree(page).getByRole("textbox").press("Enter");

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
