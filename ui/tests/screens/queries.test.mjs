// Running SQL: the statement at the cursor with its parameters, paging through
// the grid, copying, errors in Results and Messages, and overlapping runs.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, connect, screenTests, setEditorText, waitForCall, WITH_POD } from "./harness.mjs";

const screens = screenTests();

/** In the page: execute_sql answers pages of 20 from 47 vendor rows; the check's select 1 answers nothing. */
function vendorBackend() {
  window.__mock.handle("execute_sql", (args) => {
    if (args.sql === "select 1 from dual") return { value: null };
    if (args.sql.startsWith("boom")) return { error: args.sql.slice(5) };
    const offset = args.offset ?? 0;
    const count = Math.max(0, Math.min(20, 47 - offset));
    const rows = Array.from({ length: count }, (_, i) => {
      const n = offset + i + 1;
      return { ID: String(n), NAME: `Vendor ${n}`, NOTE: n === 2 ? "line\tone\nline two" : null };
    });
    const columnMeta = [
      { name: "ID", family: "number", typeLabel: "NUMBER", typeCode: 2, typeName: "NUMBER", maxLen: null },
      { name: "NAME", family: "text", typeLabel: "VARCHAR2(240)", typeCode: 1, typeName: "VARCHAR2", maxLen: 240 },
      { name: "NOTE", family: "text", typeLabel: "VARCHAR2(80)", typeCode: 1, typeName: "VARCHAR2", maxLen: 80 },
    ];
    return { value: { columns: ["ID", "NAME", "NOTE"], columnMeta, rows, rowCount: count, maxRows: 20, durationMs: 40 + offset }, delayMs: 50 };
  });
}

const queries = async (page) => (await calls(page, "execute_sql")).filter((c) => c.args.sql !== "select 1 from dual").map((c) => c.args);
const rowCountText = (page) => page.getByTestId("row-count").textContent();
const grid = (page) => page.getByRole("grid", { name: "Results" });

describe("running SQL", () => {
  it("runs the statement at the cursor with its parameters, pages through the grid and records the run", async () => {
    const { page, errors } = await screens.open(WITH_POD, vendorBackend);
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: screens.url });
    await connect(page);
    await setEditorText(page, "select * from vendors\n where name like :name;\nselect 2 from dual");
    await page.keyboard.press("Control+Home");
    // Only the first statement's lines carry the highlight.
    await page.waitForFunction(() => document.querySelectorAll(".sql-current-statement").length === 2);

    await page.getByRole("button", { name: "Params" }).click();
    await page.getByRole("textbox", { name: "name" }).fill("ACME%");
    await page.locator(".monaco-editor .view-lines").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+Enter");
    await grid(page).waitFor();

    const [first] = await queries(page);
    assert.deepEqual(first, {
      sql: "select * from vendors\n where name like :name",
      params: [{ id: first.params[0].id, name: "name", value: "ACME%", paramType: "STRING", format: null }],
      connectionId: "c1",
    });
    assert.match(first.params[0].id, /^param-\d+-\d+$/);
    assert.equal(await rowCountText(page), "20 of …");
    await waitForCall(page, "history_record");
    assert.deepEqual((await calls(page, "history_record"))[0].args.record, {
      sql: "select * from vendors\n where name like :name",
      params: [{ name: "name", value: "ACME%", paramType: "STRING", format: null }],
      connectionId: "c1", connectionName: "Prod Pod", connectionKind: "fusion", durationMs: 40, rowCount: 20, error: null,
    });

    // Header, null cells and number alignment.
    assert.deepEqual(await page.getByRole("columnheader").allTextContents(), ["#", "ID", "NAME", "NOTE"]);
    assert.ok(await page.getByRole("img", { name: "VARCHAR2(240)" }).isVisible());
    const firstRow = page.getByRole("row").nth(1);
    assert.deepEqual(await firstRow.getByRole("gridcell").allTextContents(), ["1", "Vendor 1", "NULL"]);

    // Copying: Ctrl+C on a selected cell, and a row with headers from the menu.
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
    await page.getByRole("gridcell", { name: "line one line two" }).click();
    await page.keyboard.press("Control+c");
    await page.waitForFunction(async () => (await navigator.clipboard.readText()) === "line one line two");
    await page.getByRole("gridcell", { name: "Vendor 2", exact: true }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Copy row with headers" }).click();
    assert.equal(await clipboard(), "ID\tNAME\tNOTE\r\n2\tVendor 2\tline one line two");

    // Scrolling to the end asks for the next pages until one comes back short.
    await page.waitForFunction(
      () => {
        const g = document.querySelector("[role=grid]");
        g.scrollTop = g.scrollHeight;
        return document.querySelector("[data-testid=row-count]")?.textContent === "47 of 47";
      },
      null,
      { polling: 100 },
    );
    const pages = (await queries(page)).slice(1).map(({ offset, pageSize, sql, connectionId, params }) => ({ offset, pageSize, sql, connectionId, names: params.map((p) => p.name) }));
    const next = { sql: first.sql, connectionId: "c1", names: ["name"], pageSize: 20 };
    assert.deepEqual(pages, [{ ...next, offset: 20 }, { ...next, offset: 40 }]);
    assert.equal((await calls(page, "history_record")).length, 1, "further pages are not recorded");
    assert.equal(await page.getByTestId("load-more").count(), 0);
    assert.equal(await page.getByTestId("run-duration").textContent(), "80 ms");

    // Each line in view sits at its row's place, and each cell under its column's header.
    const misplaced = await grid(page).evaluate((g) => {
      const heads = [...g.querySelectorAll("[role=columnheader]")].map((h) => h.getBoundingClientRect());
      const lines = [...g.querySelectorAll("[role=row]")].slice(1);
      const wrong = [];
      for (const line of lines) {
        const row = Number(line.firstElementChild.textContent) - 1;
        const rowsTop = line.parentElement.parentElement.getBoundingClientRect().top;
        const box = line.getBoundingClientRect();
        if (Math.abs(box.top - (rowsTop + row * 24)) > 0.5 || box.height !== 24) wrong.push(`line ${row + 1} at ${box.top - rowsTop}`);
        [...line.children].forEach((cell, i) => {
          const c = cell.getBoundingClientRect();
          if (Math.abs(c.left - heads[i].left) > 0.5 || Math.abs(c.width - heads[i].width) > 0.5) wrong.push(`line ${row + 1} cell ${i}`);
        });
      }
      return { lines: lines.length, wrong };
    });
    assert.ok(misplaced.lines > 20, `${misplaced.lines} lines in view`);
    assert.deepEqual(misplaced.wrong, []);

    await page.getByRole("tab", { name: "Messages" }).click();
    await page.getByText("Query returned 47 rows in 80 ms.").waitFor();
    assert.deepEqual(errors, []);
    assert.equal(await page.evaluate(() => localStorage.length + sessionStorage.length), 0, "nothing kept in web storage");
    await page.close();
  });

  it("shows errors as text, sorts connection problems out, and refuses an empty statement locally", async () => {
    const { page } = await screens.open(WITH_POD, vendorBackend);
    await connect(page);
    const run = async (sql) => {
      await setEditorText(page, sql);
      await page.keyboard.press("Control+Enter");
    };

    // An error body with markup stays text.
    await run("boom ORA-00942: table or view does not exist\n<b>near</b> <img src=x onerror=\"window.__hacked=1\">");
    const alert = page.getByRole("region", { name: "Bottom panel" }).getByRole("alert");
    await alert.getByText("Query error").waitFor();
    assert.equal(await alert.locator("b, img").count(), 0);
    assert.match(await alert.textContent(), /ORA-00942: table or view does not exist\n<b>near<\/b> <img src=x/);
    assert.equal(await page.getByRole("toolbar", { name: "Query" }).getByText("Failed").count(), 1);
    await page.getByRole("tab", { name: "Messages" }).click();
    const message = page.locator(".text-error", { hasText: "ORA-00942" });
    await message.waitFor();
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
    // A SQL error means the connection itself works.
    assert.ok(await page.getByRole("img", { name: "Connected" }).isVisible());

    await page.getByRole("tab", { name: "Results" }).click();
    await run("boom Request failed: connection refused");
    await alert.getByText("Can't reach the server").waitFor();
    assert.ok(await alert.getByText("Check the Base URL and your network connection.").isVisible());
    assert.ok(await alert.getByText("The query was not run.").isVisible());
    const runButton = page.getByRole("button", { name: /^Run/ });
    assert.ok(await runButton.isDisabled(), "a failing connection blocks Run");

    // Reconnect; then a blank statement, or one of comments alone, fails at once without a call and
    // leaves no blank entry in the history (the entry is recorded as the failure is shown).
    await connect(page);
    const before = (await queries(page)).length;
    for (const blank of ["  ;  ", "-- checked\n/* reviewed */"]) {
      await run(blank);
      await alert.getByText("Cannot execute an empty query.").waitFor();
    }
    assert.equal((await queries(page)).length, before);
    const records = (await calls(page, "history_record")).map((c) => c.args.record);
    assert.deepEqual(records.map((r) => [r.sql, r.rowCount, r.error?.split("\n")[0]]), [
      ["boom ORA-00942: table or view does not exist\n<b>near</b> <img src=x onerror=\"window.__hacked=1\">", null, "ORA-00942: table or view does not exist"],
      ["boom Request failed: connection refused", null, "Request failed: connection refused"],
    ]);
    await page.close();
  });

  it("a run key while the tab's run is under way joins it, and a page of an earlier run is dropped", async () => {
    const { page } = await screens.open(WITH_POD, () => {
      // "slow" and the further pages of "first" wait until the test releases them.
      window.__mock.handle("execute_sql", (args) => {
        if (args.sql === "select 1 from dual") return { value: null };
        const tag = args.sql.split(" ")[1];
        const rows = Array.from({ length: 20 }, (_, i) => ({ V: `${tag}-${(args.offset ?? 0) + i}` }));
        const hold = tag === "slow" ? "slow" : tag === "first" && args.offset ? "page" : undefined;
        return { value: { columns: ["V"], columnMeta: [], rows, rowCount: 20, maxRows: 20, durationMs: 1 }, hold };
      });
    });
    const cell = (name) => page.getByRole("gridcell", { name, exact: true });
    await connect(page);
    await setEditorText(page, "select slow from dual");
    await page.keyboard.press("Control+Enter");
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.args.sql === "select slow from dual"));
    await setEditorText(page, "select fast from dual");
    await page.keyboard.press("Control+Enter");
    await page.evaluate(() => window.__mock.release("slow"));
    await cell("slow-0").waitFor();
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "history_record"));
    await page.waitForTimeout(200);
    assert.equal(await cell("fast-0").count(), 0, "the run key during the run ran nothing of its own");
    assert.deepEqual((await calls(page, "history_record")).map((c) => c.args.record.sql), ["select slow from dual"]);

    // A further page of "first" is on its way when "second" runs: it must not land under "second".
    await setEditorText(page, "select first from dual");
    await page.keyboard.press("Control+Enter");
    await cell("first-0").waitFor();
    await grid(page).evaluate((g) => (g.scrollTop = g.scrollHeight));
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.args.offset === 20));
    await setEditorText(page, "select second from dual");
    await page.keyboard.press("Control+Enter");
    await cell("second-0").waitFor();
    await page.evaluate(() => window.__mock.release("page"));
    assert.equal(await rowCountText(page), "20 of …");
    assert.equal(await page.getByRole("gridcell", { name: /^first-/ }).count(), 0);
    await page.close();
  });
});
