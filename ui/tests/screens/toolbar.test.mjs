// The toolbar and the panel headers from the smallest window up: nothing
// wraps or is cut, a results column is as wide as its header; and what the
// toolbar says: Export only for a result in hand, a failed run's own duration, the Run
// key of the keyboard in use.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, connect, POD, screenTests, setEditorText } from "./harness.mjs";

const screens = screenTests();

const LONG_NAME = "SUPPLIER_SITE_PURCHASING_ORGANIZATION_DESCRIPTION_AS_ENTERED_AT_SETUP";
const OIC = { id: "c2", nickname: "Integration Dev", baseUrl: "https://oic.example.com", username: "me", password: "pw", authType: "basic", kind: "oic" };
const ATP = { id: "c3", nickname: "Warehouse", baseUrl: "https://adb.example.com/ords", username: "me", password: "pw", authType: "basic", kind: "atp", atpSchema: "ADMIN" };
const ALL_KINDS = { list_connections: { value: { activeId: POD.id, connections: [POD, OIC, ATP] } } };

/** In the page: a full page of one-character values under wide names; "boom" fails after 250 ms. */
function narrowValues() {
  window.__mock.handle("execute_sql", (args) => {
    const meta = (name, family, typeLabel) => ({ name, family, typeLabel, typeCode: 1, typeName: typeLabel, maxLen: null });
    if (args.sql === "select 1 from dual") {
      return { value: { columns: ["1"], columnMeta: [meta("1", "number", "NUMBER")], rows: [{ 1: "1" }], rowCount: 1, maxRows: 20, durationMs: 5 } };
    }
    if (args.sql.startsWith("boom")) return { error: "ORA-00942: table or view does not exist", delayMs: 250 };
    const long = "SUPPLIER_SITE_PURCHASING_ORGANIZATION_DESCRIPTION_AS_ENTERED_AT_SETUP";
    const columns = ["DUMMY", "ID", "VENDOR_SITE_CODE", long];
    const columnMeta = [meta("DUMMY", "text", "VARCHAR2(1)"), meta("ID", "number", "NUMBER"), meta("VENDOR_SITE_CODE", "text", "VARCHAR2(1)"), meta(long, "text", "VARCHAR2(1)")];
    const rows = Array.from({ length: 20 }, (_, i) => ({ DUMMY: "X", ID: String(i % 10), VENDOR_SITE_CODE: "A", [long]: "B" }));
    return { value: { columns, columnMeta, rows, rowCount: 20, maxRows: 20, durationMs: 123456 } };
  });
}

/**
 * In the page: what wraps or is cut inside each region. A text wraps when its
 * line boxes sit at more than one height; anything is cut when it reaches past
 * the region or past an ancestor that clips it.
 */
function layoutFaults(regions) {
  const faults = [];
  const inside = (r, box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
  for (const [name, selector] of Object.entries(regions)) {
    const root = document.querySelector(selector);
    if (!root) {
      faults.push(`${name}: not found`);
      continue;
    }
    const clippers = (el) => {
      const boxes = [];
      for (let a = el; a && a !== root.parentElement; a = a.parentElement) {
        if (a === root || getComputedStyle(a).overflowX !== "visible") boxes.push(a.getBoundingClientRect());
      }
      return boxes;
    };
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      if (rects.length === 0) continue; // folded away
      const lines = new Set(rects.map((r) => Math.round(r.top)));
      if (lines.size > 1) faults.push(`${name}: "${node.textContent}" wraps onto ${lines.size} lines`);
      const boxes = clippers(node.parentElement);
      if (rects.some((r) => boxes.some((box) => !inside(r, box)))) faults.push(`${name}: "${node.textContent}" is cut`);
    }
    for (const icon of root.querySelectorAll("svg")) {
      const r = icon.getBoundingClientRect();
      if (r.width > 0 && clippers(icon).some((box) => !inside(r, box))) faults.push(`${name}: an icon is cut`);
    }
  }
  return faults;
}

const REGIONS = {
  toolbar: '[role="toolbar"][aria-label="Query"]',
  "connections header": 'section[aria-label="Connections"] > header',
  "side panel header": 'section[aria-label="Explorer"] > header',
  "bottom panel tabs": '[aria-label="Bottom panel tabs"]',
};

/** In the page: each results column header whose name does not fit, with the column's width. */
function cutHeaders() {
  return [...document.querySelectorAll('[role="columnheader"]')]
    .map((h) => ({ name: h.textContent, width: Math.round(h.getBoundingClientRect().width), span: h.querySelector("span") }))
    .filter((h) => h.span && h.span.scrollWidth > h.span.clientWidth)
    .map(({ name, width }) => ({ name, width }));
}

const settle = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

describe("toolbar and panel headers", () => {
  it("nothing wraps or is cut from 900 x 600 up, and a column is as wide as its header up to the cap", async () => {
    const { page, errors } = await screens.open(ALL_KINDS, narrowValues);
    await connect(page);
    // Recognised as PL/SQL: the toolbar carries its widest set (the "auto" badge).
    await setEditorText(page, "begin select dummy from dual; end;");
    await page.keyboard.press("Control+Enter");
    await page.getByRole("grid", { name: "Results" }).waitFor();
    assert.equal(await page.getByTestId("row-count").textContent(), "20 of …");

    for (const [width, height] of [[900, 600], [1024, 700], [1280, 800]]) {
      await page.setViewportSize({ width, height });
      await settle(page);
      const where = `at ${width} x ${height}`;
      assert.deepEqual(await page.evaluate(layoutFaults, REGIONS), [], where);
      // Only a name wider than the column cap may be cut, in a column at the cap.
      assert.deepEqual(await page.evaluate(cutHeaders), [{ name: LONG_NAME, width: 360 }], where);
      assert.ok(await page.getByTestId("run-duration").isVisible(), where);
    }
    // While the toolbar is narrow the buttons keep their names (and say them as tooltips).
    await page.setViewportSize({ width: 900, height: 600 });
    for (const name of ["Run", "Save", "PL/SQL", "Export", "Format"]) {
      assert.equal(await page.getByRole("toolbar", { name: "Query" }).getByRole("button", { name, exact: true }).count(), 1, name);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("Export needs a result in hand, a failed run shows its own duration, Run shows the keyboard's key", async () => {
    const { page } = await screens.open(ALL_KINDS, narrowValues);
    await connect(page);
    const toolbar = page.getByRole("toolbar", { name: "Query" });
    assert.equal(await toolbar.getByTestId("run-key").textContent(), "Ctrl+⏎");
    const exportButton = toolbar.getByRole("button", { name: "Export" });
    assert.ok(await exportButton.isDisabled(), "nothing ran yet");
    await exportButton.locator("..").hover();
    await page.getByRole("tooltip", { name: "Run a query first." }).waitFor();

    await setEditorText(page, "select dummy from dual");
    await page.keyboard.press("Control+Enter");
    await page.getByRole("grid", { name: "Results" }).waitFor();
    assert.equal(await page.getByTestId("run-duration").textContent(), "123456 ms");
    assert.ok(await exportButton.isEnabled(), "a result in hand");
    await exportButton.hover();
    await page.getByRole("tooltip", { name: "Export the whole result of the last run to CSV or Excel — all rows, not only the loaded ones." }).waitFor();

    await setEditorText(page, "boom");
    await page.keyboard.press("Control+Enter");
    await toolbar.getByText("Failed").waitFor();
    assert.ok(await exportButton.isDisabled(), "a failed run has nothing to export");
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === "history_record").length === 2);
    const failed = (await calls(page, "history_record"))[1].args.record;
    assert.ok(failed.durationMs >= 250, `${failed.durationMs} ms`);
    assert.equal(await page.getByTestId("run-duration").textContent(), `${failed.durationMs} ms`);
    await page.close();

    // On a Mac keyboard the key is Cmd.
    const mac = await screens.open(ALL_KINDS, () => {
      Object.defineProperty(Navigator.prototype, "platform", { get: () => "MacIntel" });
    });
    await mac.page.getByTestId("run-key").waitFor({ state: "attached" });
    assert.equal(await mac.page.getByTestId("run-key").textContent(), "⌘⏎");
    await mac.page.close();
  });
});
