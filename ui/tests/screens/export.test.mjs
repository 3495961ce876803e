// The export dialog against a scripted back end that pages like the real one:
// progress after every page, a cancel seen only before a page, the row limit,
// a failure; and the dialog that cannot be closed while an export runs.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, connect, editorLines, POD, screenTests, setEditorText, WITH_POD } from "./harness.mjs";

const screens = screenTests();

/**
 * In the page: execute_sql answers one column; export_query is served page by
 * page (5000 rows a page, of a result of __exportRows rows), each page held
 * until the test calls __exportNext(); a raised cancel is seen before the next
 * page; __exportError, when set, fails the next page with that text.
 */
function exportBackend() {
  window.__exportRows = 100000;
  window.__exportError = null;
  let credits = 0;
  let waiting = null;
  window.__exportNext = () => (waiting ? (waiting(), (waiting = null)) : credits++);
  const pageRuns = () => new Promise((done) => (credits > 0 ? (credits--, done()) : (waiting = done)));
  let cancel = null;

  window.__mock.handle("execute_sql", () => ({
    value: {
      columns: ["ID"],
      columnMeta: [{ name: "ID", family: "number", typeLabel: "NUMBER", typeCode: 2, typeName: "NUMBER", maxLen: null }],
      rows: [{ ID: "1" }],
      rowCount: 1,
      maxRows: 20,
      durationMs: 5,
    },
  }));
  window.__mock.handle("cancel_export", () => {
    if (cancel) cancel.raised = true;
    return { value: null };
  });
  window.__mock.set("shell:dialog_save", { value: "/home/me/exports/out.csv" });
  window.__mock.set("reveal_in_folder", { error: "Not available yet in this version: reveal_in_folder" });

  async function run({ request }) {
    const flag = (cancel = { raised: false });
    let rows = 0;
    let pages = 0;
    const answer = (extra) => ({ ok: true, value: { rows, pages, path: request.path, cancelled: false, capped: false, ...extra } });
    try {
      for (;;) {
        if (flag.raised) return answer({ cancelled: true });
        await pageRuns();
        if (window.__exportError) return { ok: false, error: `Export failed after ${rows} rows: ${window.__exportError}` };
        const wanted = Math.min(request.maxRows - rows, 5000);
        const got = Math.min(wanted, window.__exportRows - rows);
        rows += got;
        pages += 1;
        window.__mock.emit("export://progress", { rows, pages });
        if (got < wanted) return answer({});
        if (rows >= request.maxRows) return answer({ capped: true });
      }
    } finally {
      cancel = null;
    }
  }

  const post = window.__mock.post;
  window.__mock.post = (message) => {
    if (message.cmd !== "export_query") return post(message);
    window.__mock.calls.push({ cmd: message.cmd, args: JSON.parse(JSON.stringify(message.args)), key: message.key, at: performance.now() });
    return run(message.args).then((reply) => JSON.stringify(reply));
  };
}

async function runQuery(page, sql) {
  await connect(page);
  await setEditorText(page, sql);
  await page.keyboard.press("Control+Enter");
  await page.getByRole("grid", { name: "Results" }).waitFor();
}

async function openDialog(page) {
  await page.getByRole("toolbar", { name: "Query" }).getByRole("button", { name: "Export" }).click();
  const dialog = page.getByRole("dialog", { name: "Export results" });
  await dialog.waitFor();
  return dialog;
}

const next = (page) => page.evaluate(() => window.__exportNext());

describe("export dialog", () => {
  it("shows each page's progress, then the file, and opens its folder", async () => {
    const { page, errors } = await screens.open(WITH_POD, exportBackend);
    const toolbar = page.getByRole("toolbar", { name: "Query" });
    assert.ok(await toolbar.getByRole("button", { name: "Export" }).isDisabled(), "nothing ran yet");
    await runQuery(page, "select id from t order by id");
    await page.evaluate(() => (window.__exportRows = 12000));
    const dialog = await openDialog(page);
    assert.equal(await dialog.getByText("No ORDER BY in the query.").count(), 0, "the query is ordered");
    assert.equal(await dialog.getByLabel("Format").inputValue(), "csv");
    assert.equal(await dialog.getByLabel("Row limit").inputValue(), "200000");

    await dialog.getByRole("button", { name: "Export…" }).click();
    await dialog.getByText("Running the first page…").waitFor();
    const [save] = await calls(page, "shell:dialog_save");
    assert.deepEqual(save.args, { defaultPath: "untitled-1.csv", filters: [{ name: "CSV", extensions: ["csv"] }] });
    const [sent] = await calls(page, "export_query");
    assert.deepEqual(sent.args.request, {
      sql: "select id from t order by id",
      params: [],
      path: "/home/me/exports/out.csv",
      format: "csv",
      maxRows: 200000,
      delimiter: ",",
      connectionId: POD.id,
    });
    await next(page);
    await dialog.getByText("5,000 rows written (page 1)…").waitFor();
    assert.ok(await dialog.getByRole("button", { name: "Export…" }).isDisabled());
    assert.ok(await dialog.getByLabel("Row limit").isDisabled());
    await next(page);
    await dialog.getByText("10,000 rows written (page 2)…").waitFor();
    await next(page);
    await dialog.getByText("12,000 rows in 3 pages", { exact: true }).waitFor();
    await dialog.getByText("/home/me/exports/out.csv").waitFor();

    await dialog.getByRole("button", { name: "Open folder" }).click();
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "reveal_in_folder"));
    assert.deepEqual((await calls(page, "reveal_in_folder"))[0].args, { path: "/home/me/exports/out.csv" });
    // Until the folder can be shown, the answer is a toast and the finished line stays.
    await page.getByText("Couldn't open the folder").waitFor();
    assert.ok(await dialog.getByText("12,000 rows in 3 pages", { exact: true }).isVisible());
    assert.ok(await dialog.getByRole("button", { name: "Export again" }).isEnabled());
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("cancelled during the third page: that page is written, the file is kept, and the dialog stays open meanwhile", async () => {
    const { page } = await screens.open(WITH_POD, exportBackend);
    await runQuery(page, "select id from t -- every row");
    const dialog = await openDialog(page);
    const wrap = dialog.getByRole("checkbox");
    assert.ok(await wrap.isChecked(), "without ORDER BY the wrap is on");
    await dialog.getByLabel("Format").selectOption("xlsx");
    await dialog.getByText("Excel allows 1,048,575 rows.").waitFor();
    await dialog.getByRole("button", { name: "Export…" }).click();
    await next(page);
    await next(page);
    await dialog.getByText("10,000 rows written (page 2)…").waitFor();

    // The third page runs: no way out but the cancel.
    await page.keyboard.press("Escape");
    assert.ok(await dialog.getByRole("button", { name: "Close" }).isDisabled(), "the cross is off");
    assert.ok(await dialog.isVisible(), "Escape does not close it");
    await dialog.getByRole("button", { name: "Cancel export" }).click();
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "cancel_export"));
    await next(page);
    await dialog.getByText("15,000 rows in 3 pages — cancelled, partial file kept").waitFor();

    const [sent] = await calls(page, "export_query");
    assert.equal(sent.args.request.sql, "select * from (select id from t -- every row\n) order by 1");
    assert.equal(sent.args.request.format, "xlsx");
    assert.equal("delimiter" in sent.args.request, false, "a workbook has no delimiter");
    assert.deepEqual((await calls(page, "shell:dialog_save"))[0].args.filters, [{ name: "Excel", extensions: ["xlsx"] }]);
    await dialog.getByRole("button", { name: "Close", exact: true }).last().click();
    await dialog.waitFor({ state: "detached" });
    await page.close();
  });

  it("says when the row limit stopped it and shows a failure; the fields keep their values", async () => {
    const { page } = await screens.open(WITH_POD, exportBackend);
    await runQuery(page, "select id from t order by 1");
    let dialog = await openDialog(page);
    const limit = dialog.getByLabel("Row limit");
    await limit.fill("");
    assert.ok(await dialog.getByRole("button", { name: "Export…" }).isDisabled(), "an empty limit");
    await limit.pressSequentially("7a0,00");
    assert.equal(await limit.inputValue(), "7000");
    await dialog.getByLabel("Delimiter").selectOption({ label: "Tab" });
    await dialog.getByRole("button", { name: "Export…" }).click();
    await next(page);
    await next(page);
    await dialog.getByText("7,000 rows in 2 pages — row limit reached, the query had more").waitFor();
    const [sent] = await calls(page, "export_query");
    assert.equal(sent.args.request.maxRows, 7000);
    assert.equal(sent.args.request.delimiter, "\t");

    await page.evaluate(() => (window.__exportError = "ORA-01013: user requested cancel of current operation"));
    await dialog.getByRole("button", { name: "Export again" }).click();
    await next(page);
    await dialog.getByRole("alert").getByText("Export failed after 0 rows: ORA-01013: user requested cancel of current operation").waitFor();
    assert.ok(await dialog.getByRole("button", { name: "Export…" }).isEnabled());

    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    dialog = await openDialog(page);
    assert.equal(await dialog.getByLabel("Row limit").inputValue(), "7000");
    assert.equal(await dialog.getByLabel("Delimiter").inputValue(), "\t");
    assert.equal(await dialog.getByRole("alert").count(), 0, "a new opening starts idle");
    await page.close();
  });

  // The file dialog answers, the export runs with every field shut, and the keys typed at once meanwhile
  // went nowhere, or into the editor behind the dialog once an export had run in it.
  it("keys typed while the export runs, right after its file dialog, go into the row limit the keyboard was in", async () => {
    const { page } = await screens.open(WITH_POD, exportBackend);
    await runQuery(page, "select id from t order by 1");
    await page.evaluate(() => (window.__exportRows = 1));
    const dialog = await openDialog(page);
    const limit = dialog.getByLabel("Row limit");
    const typed = await limit.evaluateHandle((field) => {
      const data = [];
      field.addEventListener("input", (e) => data.push(e.data));
      return data;
    });
    const ways = [
      ["Export… clicked", "Export…"],
      ["Export again clicked, after a first export", "Export again"],
    ];
    for (const [way, button] of ways) {
      await limit.click();
      await page.keyboard.press("Control+a");
      await page.keyboard.type("9");
      await dialog.getByRole("button", { name: button }).click();
      await dialog.getByText("Running the first page…").waitFor();
      await page.keyboard.type(" 75");
      await next(page);
      await dialog.getByText("1 rows in 1 page", { exact: true }).waitFor();
      await page.waitForFunction(() => document.activeElement?.id === "export-row-limit" && document.activeElement.value === "975").catch(() => {});
      assert.deepEqual(
        [await limit.inputValue(), await limit.evaluate((f) => f === document.activeElement), await editorLines(page)],
        ["975", true, ["select id from t order by 1"]],
        way,
      );
    }
    assert.deepEqual(await typed.jsonValue(), ["9", " ", "7", "5", "9", " ", "7", "5"], "the text typed, in order");
    assert.equal((await calls(page, "export_query")).length, 2);
    await page.close();
  });
});
