// The editor: formatting under changed settings, each tab's view state kept
// across tab switches and sessions, and saving tabs to files.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, editorLines, FRESH_BACKEND, screenTests, setEditorText, waitForCall, waitForWarning } from "./harness.mjs";

const screens = screenTests();

const queryTabs = (page) => page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab");
/** The text of the first tab buffer written with `mark` in it. */
async function bufferWith(page, mark) {
  const find = (m) => window.__mock.calls.find((c) => c.cmd === "save_tab_buffer" && c.args.text.includes(m))?.args.text;
  await page.waitForFunction(find, mark);
  return page.evaluate(find, mark);
}

describe("formatting", () => {
  it("follows the stored and changed settings, formats a selection alone, and notes the outcome", async () => {
    const settings = structuredClone(FRESH_BACKEND.load_settings.value);
    settings.formatter = { indent: 2 };
    const { page, warnings } = await screens.open({
      load_settings: { value: settings },
      set_editor_settings: { error: "settings.json is read-only" },
    });
    await setEditorText(page, "select a from t;\nselect   b,c   from   u  where x=1 and y=2");
    // The key formats the selection only, without a note.
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Shift+Home");
    await page.keyboard.press("Shift+Alt+F");
    await page.waitForFunction(() => document.querySelectorAll(".monaco-editor .view-line").length > 2);
    assert.deepEqual(await editorLines(page), [
      "select a from t;", "SELECT", "  b,", "  c", "FROM", "  u", "WHERE", "  x = 1", "  AND y = 2",
    ]);
    assert.equal(await page.getByTestId("format-note").count(), 0);

    const menu = page.getByRole("button", { name: "Formatting options" });
    await menu.click();
    assert.equal(await page.getByRole("menuitemcheckbox", { name: "2 spaces" }).getAttribute("aria-checked"), "true");
    await page.getByRole("menuitemcheckbox", { name: "lower case" }).click();
    await menu.click();
    await page.getByRole("menuitemcheckbox", { name: "At the end of the line" }).click();
    const sent = (await calls(page, "set_formatter_settings")).map((c) => c.args.formatter);
    const expected = { keywordCase: "lower", indent: 2, indentStyle: "standard", logicalOperatorNewline: "before", linesBetweenQueries: 2, expressionWidth: 50 };
    assert.deepEqual(sent, [expected, { ...expected, logicalOperatorNewline: "after" }]);

    await page.locator(".monaco-editor .view-lines").click();
    await page.getByRole("button", { name: "Format", exact: true }).click();
    await page.getByTestId("format-note").getByText("Formatted").waitFor();
    assert.deepEqual(await editorLines(page), [
      "select", "  a", "from", "  t;", "", "", "select", "  b,", "  c", "from", "  u", "where", "  x = 1 and", "  y = 2",
    ]);
    await page.getByRole("button", { name: "Format", exact: true }).click();
    await page.getByTestId("format-note").getByText("Already formatted").waitFor();

    // The hint setting: a failed save keeps the change for this run.
    await menu.click();
    await page.getByRole("menuitemcheckbox", { name: "Add table aliases automatically" }).click();
    await waitForWarning(warnings, "Couldn't save editor settings: settings.json is read-only");
    await menu.click();
    assert.equal(await page.getByRole("menuitemcheckbox", { name: "Add table aliases automatically" }).getAttribute("aria-checked"), "false");
    await page.close();
  });

  it("leaves a text alone when it can't be parsed", async () => {
    const { page } = await screens.open();
    await setEditorText(page, "select x from t where a = & b");
    await page.getByRole("button", { name: "Format", exact: true }).click();
    await page.getByTestId("format-note").getByText('Couldn\'t parse the SQL: Parse error: Unexpected "& b" at line 1 column 27.').waitFor();
    assert.deepEqual(await editorLines(page), ["select x from t where a = & b"]);
    await page.close();
  });
});

describe("view state", () => {
  const TEXT = ["select a,", "       b,", "       c", "from   t", "where  d = 1"].join("\n");

  it("comes back when a tab is shown again and when the session is restored", async () => {
    const first = await screens.open();
    await setEditorText(first.page, TEXT);
    // Cursor to line 4, column 3; then another tab and back.
    await first.page.keyboard.press("Control+Home");
    for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowRight", "ArrowRight"]) await first.page.keyboard.press(key);
    await first.page.getByRole("button", { name: "New query" }).click();
    await queryTabs(first.page).first().click();
    await first.page.keyboard.type("X");
    assert.equal((await bufferWith(first.page, "X")).split("\n")[3], "frXom   t");
    // Switching tabs marks nothing dirty: the new tab stays clean.
    assert.equal(await queryTabs(first.page).nth(1).getByLabel("Unsaved changes").count(), 0);
    await waitForCall(first.page, "save_session");
    await first.page.waitForFunction(() =>
      window.__mock.calls.some((c) => c.cmd === "save_session" && c.args.session.tabs[0].viewState?.cursorState?.[0]?.position?.column === 4),
    );
    const saved = (await calls(first.page, "save_session")).at(-1).args.session;
    const texts = Object.fromEntries((await calls(first.page, "save_tab_buffer")).map((c) => [c.args.id, c.args.text]));
    await first.page.close();

    const restored = { ...saved, dropped: [], tabs: saved.tabs.map((t) => ({ ...t, sql: texts[t.id], detached: false })) };
    const { page } = await screens.open({ load_session: { value: restored } });
    await page.locator(".monaco-editor .view-line").first().waitFor();
    await page.keyboard.type("Y");
    assert.equal((await bufferWith(page, "Y")).split("\n")[3], "frXYom   t");
    await page.close();
  });
});

describe("files", () => {
  const tab = (id, title, more) => ({ id, title, filePath: null, dirty: true, encoding: null, params: [], viewState: null, sql: "select 1 from dual", detached: false, stamp: null, ...more });

  it("saves in the file's encoding, offers UTF-8 for what it can't hold, and names a new file after its path", async () => {
    const { page } = await screens.open({
      load_session: {
        value: {
          tabs: [tab("tab-1", "report.sql", { filePath: "/q/report.sql", encoding: "windows-1252", stamp: "1-2-3-4-5", sql: "select '€ ✓' from dual" }), tab("tab-2", "untitled-1.sql")],
          activeTabId: "tab-1", layout: {}, sidebarOpen: null, dropped: [],
        },
      },
      "shell:dialog_save": { value: "/home/me/new report.sql" },
    }, () => {
      window.__mock.handle("write_text_file", ({ encoding }) =>
        encoding === "windows-1252" ? { error: { kind: "unmappable", encoding, character: "✓" } } : { value: "6-7-8-9-10" });
    });
    const save = page.getByRole("button", { name: "Save", exact: true });
    await save.click();
    const toast = page.locator("[data-sonner-toast]");
    await toast.waitFor();
    assert.equal(await toast.locator("[data-title]").textContent(), "report.sql was not saved");
    assert.equal(await toast.locator("[data-description]").textContent(), '"✓" cannot be written in windows-1252, the file\'s encoding.');
    await toast.getByRole("button", { name: "Save as UTF-8" }).click();
    await page.waitForFunction(() => !document.querySelector("[role=tab][aria-selected=true] [aria-label='Unsaved changes']"));
    assert.deepEqual((await calls(page, "write_text_file")).map((c) => c.args), [
      { path: "/q/report.sql", contents: "select '€ ✓' from dual", encoding: "windows-1252", expected: "1-2-3-4-5" },
      { path: "/q/report.sql", contents: "select '€ ✓' from dual", encoding: "UTF-8", expected: "1-2-3-4-5" },
    ]);
    assert.ok(await save.isDisabled());

    await queryTabs(page).nth(1).click();
    await save.click();
    await queryTabs(page).getByText("new report.sql").waitFor();
    assert.deepEqual((await calls(page, "shell:dialog_save")).map((c) => c.args), [{ defaultPath: "untitled-1.sql", filters: [{ name: "SQL", extensions: ["sql"] }] }]);
    assert.deepEqual((await calls(page, "write_text_file")).at(-1).args, { path: "/home/me/new report.sql", contents: "select 1 from dual", encoding: "UTF-8", expected: null });

    // The tab menu: nothing to the right of the last tab; Close Others leaves one, which has no others.
    const menuOf = async (name) => {
      await queryTabs(page).getByText(name).click({ button: "right" });
      return (item) => page.getByRole("menuitem", { name: item, exact: true });
    };
    let item = await menuOf("new report.sql");
    assert.equal(await item("Close to the Right").getAttribute("aria-disabled"), "true");
    await item("Close Others").click();
    assert.deepEqual(await queryTabs(page).allTextContents(), ["new report.sql"]);
    item = await menuOf("new report.sql");
    assert.equal(await item("Close Others").getAttribute("aria-disabled"), "true");
    await item("Close").click();
    await page.getByText("No open queries").waitFor();
    await page.close();
  });
});
