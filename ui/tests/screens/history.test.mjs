// The History tab: entries as one line each, search and scopes, pinning,
// clearing, removing, and opening an entry again with its parameter values.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, connect, screenTests, setEditorText, waitForCall, WITH_POD } from "./harness.mjs";

const screens = screenTests();

/** In the page: a history back end keeping its list, newest first, as the real one does. */
function historyBackend() {
  const base = { connectionId: "c1", connectionName: "Prod Pod", connectionKind: "fusion", pinned: false };
  let list = [
    {
      ...base, id: "h1", sql: "select * from ap_invoices_all -- recent\nwhere invoice_num = :num",
      params: [{ name: "num", value: "INV-7", paramType: "STRING", format: null }],
      ranAt: Date.now() - 30_000, firstRanAt: 0, runs: 3, durationMs: 1500, rowCount: 20, error: null,
    },
    {
      ...base, id: "h2", sql: "select * from missing", params: [], ranAt: Date.now() - 26 * 3600_000, firstRanAt: 0,
      runs: 1, durationMs: 80, rowCount: null, error: "ORA-00942: table or view does not exist",
    },
  ];
  const answer = () => ({ value: list });
  window.__mock.handle("history_list", answer);
  window.__mock.handle("history_record", ({ record }) => {
    list = [{ ...record, id: `h${list.length + 1}`, ranAt: Date.now(), firstRanAt: Date.now(), runs: 1, pinned: false }, ...list];
    return answer();
  });
  window.__mock.handle("history_set_pinned", ({ id, pinned }) => {
    list = list.map((e) => (e.id === id ? { ...e, pinned } : e));
    return answer();
  });
  window.__mock.handle("history_delete", ({ id }) => {
    list = list.filter((e) => e.id !== id);
    return answer();
  });
  window.__mock.handle("history_clear", () => {
    list = list.filter((e) => e.pinned);
    return answer();
  });
  window.__mock.handle("execute_sql", () => ({ value: { columns: ["N"], columnMeta: [], rows: [{ N: "7" }], rowCount: 1, maxRows: 20, durationMs: 12 } }));
}

describe("history", () => {
  it("finds a run again, pins it, keeps it through a clear, and opens it with its parameter values", async () => {
    const { page } = await screens.open(WITH_POD, historyBackend);
    await connect(page);
    const panel = page.getByRole("region", { name: "Bottom panel" });
    await panel.getByRole("tab", { name: "History" }).click();
    const lines = panel.getByRole("list", { name: "History" }).locator("[data-entry]");
    const entry = (id) => panel.locator(`[data-entry=${id}]`);
    await entry("h1").waitFor();
    const h1 = await entry("h1").textContent();
    for (const part of ["select * from ap_invoices_all where invoice_num = :num", "×3", "Prod Pod", "20+ rows", "1.5 s", "just now"]) {
      assert.ok(h1.includes(part), `${part} in ${h1}`);
    }
    assert.ok((await entry("h2").textContent()).includes("Failed"));
    assert.ok((await entry("h2").textContent()).includes("yesterday"));
    assert.equal(await lines.count(), 2);

    // A run lands on top of the list the back end returned.
    await setEditorText(page, "select count(*) from hz_parties");
    await page.keyboard.press("Control+Enter");
    await entry("h3").waitFor();
    assert.ok((await entry("h3").textContent()).includes("1 row"));

    const search = panel.getByRole("searchbox", { name: "Search history" });
    await search.fill("PARTIES prod");
    assert.equal(await lines.count(), 1);
    await panel.getByRole("button", { name: "Failed", exact: true }).click();
    await panel.getByText("No queries match this search.").waitFor();

    await panel.getByRole("button", { name: "All", exact: true }).click();
    await search.fill("invoices");
    await entry("h1").hover();
    await entry("h1").getByRole("button", { name: "Pin — kept when history is cleared" }).click();
    await entry("h1").getByRole("button", { name: "Unpin" }).waitFor();
    assert.deepEqual((await calls(page, "history_set_pinned")).map((c) => c.args), [{ id: "h1", pinned: true }]);

    await search.fill("");
    await panel.getByRole("button", { name: "Clear history (pinned entries are kept)" }).click();
    await page.waitForFunction(() => document.querySelectorAll("[data-entry]").length === 1);
    assert.equal(await entry("h1").count(), 1);

    // Opening it: a new tab with the SQL and the stored value of :num.
    await entry("h1").click();
    const tabs = page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab");
    assert.deepEqual(await tabs.allTextContents(), ["untitled-1.sql", "untitled-2.sql"]);
    await page.getByRole("button", { name: "Params" }).click();
    assert.equal(await page.getByRole("textbox", { name: "num" }).inputValue(), "INV-7");

    await entry("h1").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Remove from history" }).click();
    await panel.getByText("Queries you run appear here.").waitFor();
    assert.deepEqual((await calls(page, "history_delete")).map((c) => c.args), [{ id: "h1" }]);
    await waitForCall(page, "history_clear");
    await page.close();
  });
});
