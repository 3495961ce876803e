// The tab strip with more tabs than fit, drawn with the desktop's scroll bars
// (headless chromium hides them): every tab, its close cross and "+" take
// clicks over their whole height at every window size and in both themes, and
// the active tab is in view however it became active. Closing tabs that hold
// unsaved text asks first, naming them.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, screenTests } from "./harness.mjs";

const screens = screenTests({ scrollbars: true });

const TABS = Array.from({ length: 15 }, (_, i) => ({
  id: `tab-${i + 1}`, title: `quarterly-report-${i + 1}.sql`, filePath: null, dirty: i % 4 === 0, encoding: null,
  params: [], viewState: null, sql: `select ${i + 1} from dual`, detached: false, stamp: null,
}));
const SESSION = { load_session: { value: { tabs: TABS, activeTabId: "tab-8", layout: {}, sidebarOpen: null, dropped: [] } } };

/**
 * In the page: the points of the strip that do not reach what shows there.
 * Each tab's label and "+" are probed on a grid over the part of them in view,
 * from the strip's top down to its bottom edge, and the close cross shown over
 * its own box; a point that reaches anything else (a scroll bar, the strip
 * itself) is a fault. So is an active tab not wholly in view or partly under
 * "+", an engine's scroll bar taking room in the strip, and the strip's own bar
 * hidden while tabs are out of view, or reaching up into the tabs.
 */
function stripFaults() {
  const BAND = 1;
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
  if (strip.clientHeight !== strip.offsetHeight) faults.push(`an engine's scroll bar takes ${strip.offsetHeight - strip.clientHeight} px of the strip`);
  const bar = document.querySelector("[data-testid=tab-scroll-bar]");
  const overflows = strip.scrollWidth > strip.clientWidth + 1;
  if (bar.hidden === overflows) faults.push(`the strip's scroll bar is ${bar.hidden ? "hidden" : "shown"} while the tabs ${overflows ? "overflow" : "fit"}`);
  else if (overflows && bar.firstElementChild.getBoundingClientRect().top < view.bottom - 0.5) faults.push("the strip's scroll thumb reaches into the tabs");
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

    // The strip's own bar: a press on its band right of the thumb turns the strip a view's width; the thumb
    // dragged to the far right shows the end, and back past the left end, the start.
    const scrolled = () => page.evaluate(() => {
      const s = document.querySelector("[role=tablist][aria-label='Query tabs']");
      return [Math.round(s.scrollLeft), s.scrollWidth - s.clientWidth, s.clientWidth];
    });
    const thumb = page.getByTestId("tab-scroll-bar").locator("div");
    const [, hidden, view] = await scrolled();
    let at = await thumb.boundingBox();
    await page.mouse.click(at.x + at.width + 20, at.y + at.height / 2);
    assert.deepEqual(await scrolled(), [view, hidden, view]);
    at = await thumb.boundingBox();
    await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await page.mouse.down();
    await page.mouse.move(at.x + 2000, at.y + at.height / 2, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await scrolled(), [hidden, hidden, view]);
    at = await thumb.boundingBox();
    await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await page.mouse.down();
    await page.mouse.move(at.x - 2000, at.y + at.height / 2, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await scrolled(), [0, hidden, view]);
    await page.close();
  });
});

const tabOf = (id, title, over = {}) => ({
  id, title, filePath: null, dirty: false, encoding: null, params: [], viewState: null, sql: "", detached: false, stamp: null, gone: false, ...over,
});
const UNSAVED = {
  load_session: {
    value: {
      tabs: [
        tabOf("clean", "report.sql", { filePath: "/q/report.sql", encoding: "UTF-8", sql: "select 1 from dual", stamp: "v1" }),
        tabOf("draft", "untitled-2.sql", { dirty: true, sql: "select 'unsaved work' from dual" }),
        tabOf("empty", "untitled-3.sql"),
        tabOf("notes", "notes.sql", { filePath: "/q/notes.sql", encoding: "UTF-8", dirty: true, sql: "select 2 from dual", stamp: "v1" }),
        tabOf("more", "untitled-4.sql", { dirty: true, sql: "select 'more' from dual" }),
      ],
      activeTabId: "draft", layout: {}, sidebarOpen: null, dropped: [],
    },
  },
  write_text_file: { value: "v2" },
};

describe("closing tabs that hold unsaved text", () => {
  // Read from the DOM: while the question is open the page behind it is hidden from the accessibility tree.
  const titles = (page) => page.evaluate(() => [...document.querySelectorAll("[aria-label='Query tabs'] [role=tab]")].map((t) => t.textContent));
  const question = (page) => page.getByRole("alertdialog");

  it("asks once, naming them; a click where the next cross slid to closes nothing; Cancel and Escape keep every tab", async () => {
    const { page, errors } = await screens.open(UNSAVED);
    await page.setViewportSize({ width: 900, height: 600 });
    const strip = page.getByRole("tablist", { name: "Query tabs" });

    // A new empty tab and a clean file's tab go at once.
    await strip.getByRole("tab", { name: "untitled-3.sql" }).click();
    await strip.getByRole("button", { name: "Close untitled-3.sql" }).click();
    await strip.getByRole("tab", { name: "report.sql" }).click();
    await strip.getByRole("button", { name: "Close report.sql" }).click();
    assert.deepEqual(await titles(page), ["untitled-2.sql", "notes.sql", "untitled-4.sql"]);
    assert.equal(await question(page).count(), 0);

    // The cross of the typed-into tab asks; a second click at the same point lands on the question's backdrop.
    await strip.getByRole("tab", { name: "untitled-2.sql" }).click();
    const cross = await strip.getByRole("button", { name: "Close untitled-2.sql" }).boundingBox();
    await page.mouse.click(cross.x + cross.width / 2, cross.y + cross.height / 2);
    await question(page).getByText("Save the changes to untitled-2.sql?").waitFor();
    assert.equal(await question(page).getByText("The tab holds unsaved changes. Closing it without saving drops them.").count(), 1);
    assert.equal(await question(page).getByRole("button", { name: "Cancel" }).evaluate((b) => b === document.activeElement), true);
    await page.mouse.click(cross.x + cross.width / 2, cross.y + cross.height / 2);
    assert.deepEqual(await titles(page), ["untitled-2.sql", "notes.sql", "untitled-4.sql"]);
    await page.keyboard.press("Escape");
    await question(page).waitFor({ state: "detached" });
    assert.deepEqual(await titles(page), ["untitled-2.sql", "notes.sql", "untitled-4.sql"]);

    // Close to the Right names both tabs it would drop; Cancel keeps them.
    await strip.getByRole("tab", { name: "untitled-2.sql" }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Close to the Right" }).click();
    await question(page).getByText("Save the changes to 2 tabs?").waitFor();
    assert.equal(await question(page).getByText("notes.sql, untitled-4.sql hold unsaved changes. Closing them without saving drops them.").count(), 1);
    await question(page).getByRole("button", { name: "Cancel" }).click();
    await question(page).waitFor({ state: "detached" });
    assert.deepEqual(await titles(page), ["untitled-2.sql", "notes.sql", "untitled-4.sql"]);
    assert.deepEqual(await calls(page, "write_text_file"), []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("leaves the keyboard in the editor after a click on the shown tab and after the question; a double-click on a cross closes one tab", async () => {
    const { page, errors } = await screens.open(UNSAVED);
    const strip = page.getByRole("tablist", { name: "Query tabs" });
    // The editor draws a key's text at its next frame: read once it has drawn (a busy page draws late).
    const editorText = () => settle(page).then(() => page.evaluate(() => document.querySelector(".monaco-editor .view-lines").textContent.replace(/\u00a0/g, " ")));
    await page.locator(".monaco-editor .view-line").first().waitFor();

    // The shown tab clicked, then its cross answered with Escape and with Cancel: each time the keys typed next go to its text's end.
    await page.keyboard.press("Control+End");
    await strip.getByRole("tab", { name: "untitled-2.sql" }).click();
    await page.keyboard.type(" --a");
    for (const answer of [() => page.keyboard.press("Escape"), () => question(page).getByRole("button", { name: "Cancel" }).click()]) {
      await strip.getByRole("button", { name: "Close untitled-2.sql" }).click();
      await question(page).waitFor();
      await answer();
      await question(page).waitFor({ state: "detached" });
      await page.keyboard.type("b");
    }
    assert.equal(await editorText(), "select 'unsaved work' from dual --abb");

    // The empty tab's cross double-clicked: the tab goes at once, and the second click, where the next
    // tab (holding unsaved text) slid to, closes nothing and asks nothing.
    await strip.getByRole("tab", { name: "untitled-3.sql" }).click();
    const cross = await strip.getByRole("button", { name: "Close untitled-3.sql" }).boundingBox();
    await page.mouse.dblclick(cross.x + cross.width / 2, cross.y + cross.height / 2);
    await page.waitForTimeout(300);
    assert.deepEqual(await titles(page), ["report.sql", "untitled-2.sql", "notes.sql", "untitled-4.sql"]);
    assert.equal(await question(page).count(), 0);

    // A click counted as a double-click's second whose first closed nothing (it asked, then Escape) still asks.
    const next = await strip.getByRole("button", { name: "Close untitled-4.sql" }).boundingBox();
    await page.mouse.click(next.x + next.width / 2, next.y + next.height / 2, { clickCount: 2 });
    await question(page).waitFor();
    await page.keyboard.press("Escape");
    await question(page).waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("every click of a multi-click on a cross after the one that closed its tab closes nothing", async () => {
    const { page, errors } = await screens.open(UNSAVED);
    const strip = page.getByRole("tablist", { name: "Query tabs" });
    // The empty tab goes at once; the next ones slide under the pointer, the first holding unsaved text, the next a clean file.
    await strip.getByRole("tab", { name: "untitled-3.sql" }).click();
    const cross = await strip.getByRole("button", { name: "Close untitled-3.sql" }).boundingBox();
    await page.mouse.click(cross.x + cross.width / 2, cross.y + cross.height / 2, { clickCount: 4, delay: 20 });
    await page.waitForTimeout(300);
    assert.deepEqual(await titles(page), ["report.sql", "untitled-2.sql", "notes.sql", "untitled-4.sql"]);
    assert.equal(await question(page).count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("a tab whose only typed work is parameter values: the question says closing drops them and offers no Save", async () => {
    const { page } = await screens.open({
      ...UNSAVED,
      load_session: { value: { ...UNSAVED.load_session.value, tabs: [tabOf("bound", "bound.sql", { filePath: "/q/bound.sql", encoding: "UTF-8", sql: "select :n from dual", stamp: "v1" }), UNSAVED.load_session.value.tabs[0]], activeTabId: "bound" } },
    });
    const strip = page.getByRole("tablist", { name: "Query tabs" });
    await page.getByRole("button", { name: "Params" }).click();
    await page.getByRole("textbox", { name: "n" }).fill("42");
    await strip.getByRole("button", { name: "Close bound.sql" }).click();
    await question(page).getByText("Drop the parameter values of bound.sql?").waitFor();
    assert.equal(await question(page).getByText("The tab holds parameter values typed since it was last saved, and no file keeps them. Closing it drops them.").count(), 1);
    assert.deepEqual(await question(page).getByRole("button").allTextContents(), ["Cancel", "Close Without Saving"]);
    await question(page).getByRole("button", { name: "Close Without Saving" }).click();
    await question(page).waitFor({ state: "detached" });
    assert.deepEqual(await titles(page), ["report.sql"]);
    assert.deepEqual(await calls(page, "write_text_file"), []);
    await page.close();
  });

  it("Save writes the file's tab and closes it; Close Without Saving drops the rest", async () => {
    const { page } = await screens.open(UNSAVED);
    const strip = page.getByRole("tablist", { name: "Query tabs" });

    await strip.getByRole("tab", { name: "notes.sql" }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Close", exact: true }).click();
    await question(page).getByRole("button", { name: "Save", exact: true }).click();
    await page.waitForFunction(() => ![...document.querySelectorAll("[role=tab]")].some((t) => t.textContent === "notes.sql"));
    assert.deepEqual((await calls(page, "write_text_file")).map((c) => c.args), [
      { path: "/q/notes.sql", contents: "select 2 from dual", encoding: "UTF-8", expected: "v1" },
    ]);

    await strip.getByRole("tab", { name: "report.sql" }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Close Others" }).click();
    await question(page).getByText("untitled-2.sql, untitled-4.sql hold unsaved changes. Closing them without saving drops them.").waitFor();
    await question(page).getByRole("button", { name: "Close Without Saving" }).click();
    await question(page).waitFor({ state: "detached" });
    assert.deepEqual(await titles(page), ["report.sql"]);
    assert.equal(await strip.getByRole("tab", { selected: true }).textContent(), "report.sql");
    await page.close();
  });
});
