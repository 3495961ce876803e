// The tab strip with more tabs than fit, drawn with the desktop's scroll bars
// (headless chromium hides them): every tab, its close cross and "+" take
// clicks over their whole height at every window size and in both themes, and
// the active tab is in view however it became active.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { screenTests } from "./harness.mjs";

const screens = screenTests({ scrollbars: true });

const TABS = Array.from({ length: 15 }, (_, i) => ({
  id: `tab-${i + 1}`, title: `quarterly-report-${i + 1}.sql`, filePath: null, dirty: i % 4 === 0, encoding: null,
  params: [], viewState: null, sql: `select ${i + 1} from dual`, detached: false, stamp: null,
}));
const SESSION = { load_session: { value: { tabs: TABS, activeTabId: "tab-8", layout: {}, sidebarOpen: null, dropped: [] } } };

/**
 * In the page: the points of the strip that do not reach what shows there.
 * Each tab's label and "+" are probed on a grid over the part of them in view,
 * from the strip's top down to a thin band above its border (room for a thin
 * scroll bar), and the close cross shown over its own box; a point that
 * reaches anything else (a scroll bar, the strip itself) is a fault. So is an
 * active tab not wholly in view or partly under "+".
 */
function stripFaults() {
  const BAND = 6;
  const strip = document.querySelector("[role=tablist][aria-label='Query tabs']");
  const view = strip.getBoundingClientRect();
  const plus = strip.querySelector("button[aria-label='New query']");
  const plusLeft = plus.getBoundingClientRect().left;
  const name = (el) => el?.getAttribute("aria-label") ?? el?.textContent ?? String(el);
  const shown = (el) => getComputedStyle(el).visibility === "visible";
  const targets = [
    ...[...strip.querySelectorAll("[role=tab]")].map((el) => [el, plusLeft, true]),
    ...[...strip.querySelectorAll("button[aria-label^='Close ']")].filter(shown).map((el) => [el, plusLeft, false]),
    [plus, view.right, true],
  ];
  const faults = [];
  for (const [el, end, fullHeight] of targets) {
    const box = el.getBoundingClientRect();
    const left = Math.max(box.left, view.left);
    const right = Math.min(box.right, end);
    if (right - left < 6) continue; // out of view
    const [top, bottom] = fullHeight ? [view.top + 1, view.bottom - BAND] : [box.top + 1, box.bottom - 1];
    for (let y = top; y <= bottom; y += 3) {
      for (const x of [left + 2, (left + right) / 2, right - 2]) {
        const hit = document.elementFromPoint(x, y);
        if (!el.contains(hit)) faults.push(`${name(el)} at ${Math.round(x - view.left)},${Math.round(y - view.top)} reaches ${hit === strip ? "the strip" : name(hit)}`);
      }
    }
  }
  const active = strip.querySelector("[data-active=true]")?.getBoundingClientRect();
  if (!active) faults.push("no active tab");
  else if (active.left < view.left - 0.5 || active.right > plusLeft + 0.5) faults.push(`the active tab spans ${active.left}..${active.right}, in view ${view.left}..${plusLeft}`);
  return faults;
}

const settle = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
const activeTitle = (page) => page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab", { selected: true }).textContent();

describe("a tab strip with more tabs than fit", () => {
  it("takes clicks on every tab and on + over their whole height, at every size and in both themes", async () => {
    const { page, errors } = await screens.open(SESSION);
    for (const [width, height] of [[900, 600], [1024, 700], [1280, 800]]) {
      await page.setViewportSize({ width, height });
      await settle(page);
      assert.deepEqual(await page.evaluate(stripFaults), [], `at ${width} x ${height}`);
      assert.equal(await activeTitle(page), "quarterly-report-8.sql");
    }
    await page.setViewportSize({ width: 900, height: 600 });
    await page.getByRole("button", { name: "Light mode" }).click();
    await page.getByRole("button", { name: "Dark mode" }).waitFor();
    await settle(page);
    assert.deepEqual(await page.evaluate(stripFaults), [], "light theme at 900 x 600");
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("keeps the active tab in view: a new tab, the tab left after a close, a tab scrolled to and clicked low", async () => {
    const { page } = await screens.open(SESSION);
    await page.setViewportSize({ width: 900, height: 600 });
    const strip = page.getByRole("tablist", { name: "Query tabs" });

    await strip.getByRole("button", { name: "New query" }).click();
    assert.equal(await activeTitle(page), "untitled-1.sql");
    assert.deepEqual(await page.evaluate(stripFaults), [], "the new tab");

    // Closing the active tab activates the last one, far right.
    await strip.getByRole("button", { name: "Close untitled-1.sql" }).click();
    assert.equal(await activeTitle(page), "quarterly-report-15.sql");
    assert.deepEqual(await page.evaluate(stripFaults), [], "after the close");

    // The wheel turns the strip back to its start; a click low on the first label selects it.
    const box = await strip.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, -5000);
    const first = strip.getByRole("tab", { name: "quarterly-report-1.sql" });
    await page.waitForFunction(() => document.querySelector("[role=tablist][aria-label='Query tabs']").scrollLeft === 0);
    const label = await first.boundingBox();
    await page.mouse.click(label.x + label.width / 2, box.y + box.height - 7);
    assert.equal(await activeTitle(page), "quarterly-report-1.sql");
    assert.deepEqual(await page.evaluate(stripFaults), [], "the first tab");
    await page.close();
  });
});
