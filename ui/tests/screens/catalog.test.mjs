// The table catalog in the page against the scripted shell: the bar offering
// to load it, and completion of tables, aliases and columns from it.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, catalogs, connect, editorLines, POD, screenTests, setEditorText, waitForCall, waitForWarning, WITH_POD } from "./harness.mjs";

const screens = screenTests();

const bar = (page) => page.getByRole("region", { name: "Catalog offer" });
const suggestions = (page) => page.locator(".suggest-widget.visible .monaco-list-row");
const column = (name, sequence, dataType = "NUMBER", description = "") => ({ name, dataType, description, sequence });

/** A pod with many tables: the search answers 40 at most. */
const POD_CATALOG = {
  tables: [
    { name: "AP_INVOICES_ALL", application: "AP", description: "Invoice headers" },
    { name: "EMPLOYEES", application: "HR", description: "People **employed** <i>now</i>" },
    { name: "EMP_DETAILS_VIEW", application: "HR", description: "" },
    { name: "POZ_SUPPLIERS", application: "POZ", description: "" },
    ...Array.from({ length: 60 }, (_, i) => ({ name: `EMP_HISTORY_${String(i).padStart(2, "0")}`, application: "HR", description: "" })),
  ],
  columns: {
    AP_INVOICES_ALL: [column("VENDOR_ID", 12), column("INVOICE_ID", 1, "NUMBER", "Invoice <b>identifier</b>"), column("INVOICE_NUM", 2, "VARCHAR2(50)")],
    EMPLOYEES: [column("EMPLOYEE_ID", 1), column("LAST_NAME", 2, "VARCHAR2(25)")],
    POZ_SUPPLIERS: [column("VENDOR_ID", 1)],
  },
};

const ATP = { id: "db", nickname: "Reports DB", baseUrl: "https://db.example.com/ords", username: "HR", password: "pw", authType: "basic", kind: "atp", atpSchema: "HR" };

/** A page handler: the connection book, whose active connection follows set_active_connection. */
const activeFollows = (store) => ({
  fn: (book) => {
    window.__mock.handle("list_connections", () => ({ value: book }));
    window.__mock.handle("set_active_connection", ({ id }) => ((book.activeId = id), { value: null }));
  },
  arg: store,
});

describe("catalog offer bar", () => {
  it("shows once the connection is connected and goes when Load metadata has loaded the catalog", async () => {
    const { page } = await screens.open(WITH_POD, catalogs({ [POD.id]: POD_CATALOG }));
    await waitForCall(page, "metadata_status");
    await page.getByRole("img", { name: "Not checked" }).waitFor();
    assert.equal(await bar(page).count(), 0, "no offer before the connection is checked");
    await connect(page);
    await bar(page).waitFor();
    assert.equal(
      await bar(page).locator("p").innerText(),
      "Query hints need this instance's table catalog. Load it from Prod Pod? One query, about 23,000 table names — a few seconds.",
    );
    assert.equal(await bar(page).locator("b").innerText(), POD.nickname);
    await page.evaluate(() => window.__mock.holdNext("load_metadata", "load"));
    await bar(page).getByRole("button", { name: "Load metadata" }).click();
    const loading = bar(page).getByRole("button", { name: "Loading metadata…" });
    await loading.waitFor();
    assert.ok(await loading.isDisabled());
    await page.evaluate(() => window.__mock.release("load"));
    await bar(page).waitFor({ state: "detached" });
    assert.deepEqual((await calls(page, "load_metadata")).map((c) => c.args), [{ connectionId: POD.id }]);
    assert.deepEqual((await calls(page, "metadata_status")).map((c) => c.args), [{ connectionId: POD.id }]);
    await page.close();
  });

  it("keeps a failed load's error in the bar as text, and Not now hides it for the connection", async () => {
    const error = "ORDS call failed (502): <html><b>Bad gateway</b></html>";
    const { page } = await screens.open({}, [
      activeFollows({ activeId: ATP.id, connections: [ATP, POD] }),
      catalogs({ [ATP.id]: { ...POD_CATALOG, statusNull: true, fail: { load: error } }, [POD.id]: POD_CATALOG }),
    ]);
    await page.getByRole("group", { name: "Autonomous Database" }).getByRole("button", { name: ATP.nickname }).first().click();
    await page.getByRole("img", { name: "Connected" }).waitFor();
    // A null status is no catalog too.
    await bar(page).getByText("One query over the HR schema.").waitFor();
    await bar(page).getByRole("button", { name: "Load metadata" }).click();
    const alert = bar(page).getByRole("alert");
    await alert.waitFor();
    assert.equal(await alert.innerText(), error);
    assert.equal(await alert.getAttribute("title"), error);
    assert.equal(await alert.locator("b").count(), 0, "the error is not markup");
    assert.ok(await bar(page).getByRole("button", { name: "Load metadata" }).isEnabled());

    await bar(page).getByRole("button", { name: "Not now" }).click();
    await bar(page).waitFor({ state: "detached" });
    // Away and back: still turned down.
    await page.getByRole("group", { name: "Fusion" }).getByRole("button", { name: POD.nickname }).first().click();
    await bar(page).waitFor();
    await page.getByRole("group", { name: "Autonomous Database" }).getByRole("button", { name: ATP.nickname }).first().click();
    await bar(page).waitFor({ state: "detached" });
    await page.close();
  });

  it("goes when the edit dialog loads the catalog; none for a pod that has one", async () => {
    const { page } = await screens.open(WITH_POD, catalogs({ [POD.id]: POD_CATALOG }));
    await connect(page);
    await bar(page).waitFor();
    await page.getByRole("button", { name: `Edit ${POD.nickname}` }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Instance" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Load", exact: true }).click();
    await page.getByRole("dialog").getByText(`Loaded 64 tables from ${POD.nickname}. Query hints now use this instance.`).waitFor();
    await bar(page).waitFor({ state: "detached" });
    await page.close();

    const loaded = await screens.open(WITH_POD, catalogs({ [POD.id]: { ...POD_CATALOG, loaded: true } }));
    await connect(loaded.page);
    await waitForCall(loaded.page, "metadata_status");
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await bar(loaded.page).count(), 0);
    await loaded.page.close();
  });
});

/** The open suggestion list, top to bottom: each row's label and its detail. */
async function listed(page) {
  await suggestions(page).first().waitFor();
  return suggestions(page).evaluateAll((rows) =>
    rows
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((r) => [r.querySelector(".label-name")?.textContent, r.querySelector(".details-label")?.textContent ?? ""]),
  );
}

describe("completion", () => {
  it("proposes catalog tables with a generated alias and inserts the alias as a placeholder", async () => {
    const { page } = await screens.open(WITH_POD, catalogs({ [POD.id]: { ...POD_CATALOG, loaded: true } }));
    await waitForCall(page, "metadata_status");
    await setEditorText(page, "");
    await page.keyboard.type("select * from EMP");
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "metadata_tables" && c.args.prefix === "EMP"));
    assert.deepEqual((await listed(page)).slice(0, 2), [["EMP_DETAILS_VIEW", "HR  ·  as edv"], ["EMP_HISTORY_00", "HR  ·  as eh0"]]);
    assert.equal((await calls(page, "metadata_tables")).at(-1).args.limit, 40);
    await page.keyboard.type("L");
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "metadata_tables" && c.args.prefix === "EMPL"));
    await page.waitForFunction(() => document.querySelectorAll(".suggest-widget.visible .monaco-list-row").length === 1);
    assert.deepEqual(await listed(page), [["EMPLOYEES", "HR  ·  as e"]]);
    await page.keyboard.press("Enter");
    await page.keyboard.type("emp");
    await page.keyboard.press("Escape");
    // The editor draws its lines on the next frame: wait for the drawing, then say what it shows.
    const typed = "select * from EMPLOYEES emp";
    await page.waitForFunction((text) => document.querySelector(".monaco-editor .view-line")?.textContent.replace(/\u00a0/g, " ") === text, typed, { timeout: 5000 }).catch(() => {});
    assert.equal((await editorLines(page))[0], typed);
    await page.close();
  });

  it("closes as Ctrl+Enter starts a run", async () => {
    const { page } = await screens.open(WITH_POD, catalogs({ [POD.id]: { ...POD_CATALOG, loaded: true } }));
    await connect(page);
    await waitForCall(page, "metadata_status");
    await setEditorText(page, "");
    await page.keyboard.type("select * from EMP");
    await suggestions(page).first().waitFor();
    await page.keyboard.press("Control+Enter");
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "execute_sql" && c.args.sql === "select * from EMP"));
    // Closed, and it stays closed: no answer still on its way brings it back.
    await page.waitForTimeout(500);
    assert.equal(await page.locator(".suggest-widget.visible").count(), 0);
    await page.close();
  });

  it("lists the columns after an alias and a dot, asking once per table; a failed call is asked again", async () => {
    const { page, warnings } = await screens.open(WITH_POD, catalogs({ [POD.id]: { ...POD_CATALOG, loaded: true, fail: { columns: "Request failed: connection reset" } } }));
    await waitForCall(page, "metadata_status");
    // Pasted text asks nothing; the "." alone does.
    await setEditorText(page, "select aia\nfrom ap_invoices_all aia join poz_suppliers ps on ps.vendor_id = aia.vendor_id");
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("End");
    await page.keyboard.type(".");
    await waitForWarning(warnings, "[completion] columns for AP_INVOICES_ALL: Request failed: connection reset");
    const columnCalls = async () => (await calls(page, "metadata_columns")).map((c) => c.args);
    const failed = (await columnCalls()).length;
    await page.evaluate(() => delete window.__catalogs.c1.fail);
    await page.keyboard.type("i");
    assert.deepEqual(await listed(page), [
      ["INVOICE_ID", "NUMBER  ·  AP_INVOICES_ALL"], ["INVOICE_NUM", "VARCHAR2(50)  ·  AP_INVOICES_ALL"], ["VENDOR_ID", "NUMBER  ·  AP_INVOICES_ALL"],
    ]);
    // Every keystroke asks again (the answers are incomplete); after the one new call the columns come from the cache.
    await page.keyboard.type("nv", { delay: 250 });
    await page.waitForFunction(() => document.querySelector(".suggest-widget.visible .monaco-list-row .label-name")?.textContent === "INVOICE_ID");
    assert.deepEqual((await columnCalls()).slice(failed), [{ connectionId: POD.id, table: "AP_INVOICES_ALL" }]);
    // Its description is shown as it stands, not as markup.
    await page.keyboard.press("Control+Space");
    const docs = page.locator(".suggest-details .docs");
    await docs.waitFor();
    assert.equal(await docs.innerText(), "Invoice <b>identifier</b>");
    await page.close();
  });
});
