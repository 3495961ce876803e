// The workbench as a person sees it: first start, restored session, theme,
// panel layout and an error toast.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { box, calls, editorLines, screenTests, waitForCall, waitForWarning } from "./harness.mjs";

const screens = screenTests();

const near = (actual, expected, tolerance, what) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);

/** Waits until load_shell_layout has been applied (the dividers take the pointer). */
const layoutLoaded = (page) => page.waitForSelector('[data-separator]:not([data-separator="disabled"])');

async function splitRatio(page) {
  const editor = await box(page, "#editor");
  const results = await box(page, "#results");
  return editor.height / (editor.height + results.height);
}

const queryTabs = (page) => page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab");

const layoutsSent = async (page) => (await calls(page, "set_shell_layout")).map((c) => c.args.layout);

describe("start", () => {
  it("first start: one sample tab, explorer open, panels 256 px, split 55/45", async () => {
    const { page, warnings } = await screens.open();
    await layoutLoaded(page);
    assert.ok(warnings.includes("Couldn't restore the last session: Command load_session not found"), warnings.join("\n"));

    const tabs = queryTabs(page);
    assert.equal(await tabs.count(), 1);
    assert.equal(await tabs.first().textContent(), "untitled-1.sql");
    assert.equal(await tabs.first().getAttribute("aria-selected"), "true");
    await page.locator(".monaco-editor .view-line").first().waitFor();
    assert.equal((await editorLines(page))[0], "SELECT hp.PARTY_NAME           AS VENDOR_NAME,");

    assert.equal(await page.getByRole("button", { name: "Explorer" }).getAttribute("aria-pressed"), "true");
    assert.ok(await page.getByRole("region", { name: "Explorer" }).isVisible());
    near((await box(page, "#side")).width, 256, 1, "side panel");
    near((await box(page, "#connections")).width, 256, 1, "connections panel");
    near(await splitRatio(page), 0.55, 0.01, "editor share");

    assert.ok(await page.getByRole("img", { name: "MCP not running" }).isVisible());
    assert.deepEqual((await calls(page, "shell:listen_close")).map((c) => c.args), [{ listening: true }]);
    assert.equal(await page.evaluate(() => typeof window.__QV_TEST__), "undefined");
    await page.close();
  });

  it("restores tabs, split and warnings; an active id naming no tab shows the empty state", async () => {
    const split = { "react-resizable-panels:editor-results": '{"editor":70,"results":30}' };
    const tab = (id, title, more) => ({ id, title, filePath: null, dirty: false, encoding: null, params: [], viewState: null, sql: `select '${id}' from dual`, detached: false, ...more });
    const { page } = await screens.open({
      load_session: {
        value: {
          tabs: [tab("tab-1", "a.sql", { filePath: "/q/a.sql", encoding: "UTF-8", detached: true }), tab("tab-2", "untitled-4.sql")],
          activeTabId: "tab-gone",
          layout: split,
          sidebarOpen: null,
          dropped: ["lost.sql"],
        },
      },
      mcp_status: { value: { enabled: true, running: true, port: 47100, token: "t", url: "http://127.0.0.1:47100", error: null } },
    });
    await layoutLoaded(page);
    assert.deepEqual(await queryTabs(page).allTextContents(), ["a.sql", "untitled-4.sql"]);
    assert.ok(await page.getByText("No open queries").isVisible());
    await page.getByText("Couldn't reopen lost.sql").waitFor();
    await page.getByText("a.sql is no longer on disk").waitFor();
    near(await splitRatio(page), 0.7, 0.01, "restored editor share");
    assert.ok(await page.getByRole("img", { name: "MCP running" }).isVisible());

    // A new tab continues the untitled numbers, and 800 ms later the first save writes every buffer.
    await page.getByRole("button", { name: "New query" }).first().click();
    assert.equal(await queryTabs(page).and(page.getByRole("tab", { selected: true })).textContent(), "untitled-5.sql");
    await waitForCall(page, "save_session");
    const saved = await calls(page);
    const order = saved.filter((c) => c.cmd.startsWith("save_")).map((c) => `${c.cmd} ${c.args.id ?? ""}`.trim());
    const newId = saved.find((c) => c.cmd === "save_session").args.session.activeTabId;
    assert.match(newId, /^tab-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(order, ["save_tab_buffer tab-1", "save_tab_buffer tab-2", `save_tab_buffer ${newId}`, "save_session"]);
    assert.deepEqual(saved.find((c) => c.cmd === "save_session").args.session.layout, split);
    await page.close();
  });

  it("marks a tab whose file was not read with the reason, and says when the session was recovered from its buffers", async () => {
    const reason = "Not read at start: the file was larger than 64 MiB. Open it from the explorer to read it.";
    const tab = (id, title, more) => ({ id, title, filePath: null, dirty: true, encoding: null, params: [], viewState: null, sql: `select '${id}' from dual`, detached: false, stamp: null, gone: false, unread: null, ...more });
    const { page } = await screens.open({
      load_session: {
        value: {
          tabs: [tab("tab-1", "big.log", { filePath: "/q/big.log", dirty: false, sql: "", stamp: "none", unread: reason }), tab("tab-2", "recovered-1.sql")],
          activeTabId: null,
          layout: {},
          sidebarOpen: null,
          dropped: [],
          recovered: true,
        },
      },
    });
    await layoutLoaded(page);
    await queryTabs(page).filter({ hasText: "big.log" }).getByRole("img", { name: reason }).waitFor();
    assert.equal(await queryTabs(page).filter({ hasText: "recovered-1.sql" }).getByRole("img").count(), 0);
    await page.getByText("The last session could not be read").waitFor();
    await page.getByText("big.log was not read").waitFor();
    await queryTabs(page).filter({ hasText: "recovered-1.sql" }).click(); // a tab change saves the session
    await waitForCall(page, "save_session");
    const stored = (await calls(page, "save_session")).at(-1).args.session.tabs.map((t) => [t.id, t.filePath, t.dirty, t.unread]);
    assert.deepEqual(stored, [["tab-1", "/q/big.log", false, true], ["tab-2", null, true, false]]);
    await page.close();
  });
});

describe("theme", () => {
  const cases = [
    { stored: "light", reply: { value: null }, next: "dark", label: "Dark mode", warning: null },
    { stored: "dark", reply: { error: "settings.json is read-only" }, next: "light", label: "Light mode", warning: "Couldn't save the theme: settings.json is read-only" },
  ];
  for (const c of cases) {
    it(`stored ${c.stored}: the toggle switches at once and saves${c.warning ? " (failing)" : ""}`, async () => {
      const settings = { lastFolder: null, formatter: {}, editor: { autoAlias: true }, mcp: { enabled: false, port: 47100, token: null }, theme: c.stored };
      const { page, warnings } = await screens.open({ load_settings: { value: settings }, set_theme: c.reply });
      const toggle = page.getByRole("button", { name: c.label });
      await toggle.waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), c.stored === "dark");
      await toggle.click();
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), c.next === "dark");
      await page.getByRole("button", { name: c.next === "dark" ? "Light mode" : "Dark mode" }).waitFor();
      assert.deepEqual((await calls(page, "set_theme")).map((x) => x.args), [{ theme: c.next }]);
      if (c.warning) await waitForWarning(warnings, c.warning);
      await page.close();
    });
  }
});

describe("layout", () => {
  async function drag(page, separator, dx) {
    const b = await separator.boundingBox();
    const x = b.x + b.width / 2;
    const y = b.y + b.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 4; i++) await page.mouse.move(x + (dx * i) / 4, y);
    await page.mouse.up();
  }

  it("applies the stored layout, persists each drag width, and keeps the width when the section closes", async () => {
    const { page } = await screens.open({
      load_shell_layout: { value: { panelWidth: 300, openSection: "params", connectionsWidth: 220, connectionsCollapsed: true, collapsedKinds: ["oic"] } },
    });
    await layoutLoaded(page);
    await page.waitForFunction(() => Math.round(document.getElementById("side").getBoundingClientRect().width) === 300);
    assert.ok(await page.getByRole("region", { name: "Params" }).isVisible());
    near((await box(page, "#connections")).width, 0, 0.5, "folded connections panel");
    near((await page.locator("#workbench > [data-separator]").nth(1).boundingBox()).width, 0, 0.5, "divider of a folded panel");
    const fold = page.getByRole("button", { name: "Expand the Connections section" });
    assert.equal(await fold.getAttribute("aria-pressed"), "false");
    assert.deepEqual(await layoutsSent(page), []);

    await drag(page, page.locator("#workbench > [data-separator]").first(), 40);
    const widths = (await layoutsSent(page)).map((l) => l.panelWidth);
    assert.ok(widths.length >= 2, `one send per intermediate width, got ${widths}`);
    near(widths.at(-1), (await box(page, "#side")).width, 1, "sent width vs shown width");
    near(widths.at(-1), 340, 2, "dragged width");

    await page.getByRole("button", { name: "Params" }).click();
    await page.waitForFunction(() => document.getElementById("side").getBoundingClientRect().width < 1);
    assert.deepEqual((await layoutsSent(page)).at(-1), { panelWidth: widths.at(-1), openSection: null, connectionsWidth: 220, connectionsCollapsed: true, collapsedKinds: ["oic"] });

    await fold.click();
    await page.waitForFunction(() => Math.round(document.getElementById("connections").getBoundingClientRect().width) === 220);
    assert.equal((await layoutsSent(page)).at(-1).connectionsCollapsed, false);
    await page.close();
  });

  it("dragging the side panel shut closes its section and keeps the last width", async () => {
    const { page } = await screens.open();
    await layoutLoaded(page);
    await drag(page, page.locator("#workbench > [data-separator]").first(), -250);
    await page.waitForFunction(() => document.getElementById("side").getBoundingClientRect().width < 1);
    const last = (await layoutsSent(page)).at(-1);
    assert.equal(last.openSection, null);
    assert.ok(last.panelWidth >= 192 && last.panelWidth <= 256, `kept width ${last.panelWidth}`);
    assert.equal(await page.getByRole("button", { name: "Explorer" }).getAttribute("aria-pressed"), "false");
    await page.close();
  });

  it("dividers ignore the pointer until the layout has loaded", async () => {
    const { page } = await screens.open({
      load_shell_layout: { hold: "layout", value: { panelWidth: 256, openSection: "explorer", connectionsWidth: 256, connectionsCollapsed: false, collapsedKinds: [] } },
    });
    await drag(page, page.locator("#workbench > [data-separator]").first(), 60);
    near((await box(page, "#side")).width, 256, 1, "side panel before load");
    await page.evaluate(() => window.__mock.release("layout"));
    await layoutLoaded(page);
    assert.deepEqual(await layoutsSent(page), []);
    await page.close();
  });
});

describe("toasts", () => {
  it("a failing command the user can act on shows an error toast with its text", async () => {
    const { page } = await screens.open({
      "shell:dialog_folder": { value: "/home/me/queries" },
      set_last_folder: { error: "Failed to write settings.json: read-only file system" },
    });
    await page.getByRole("button", { name: "Open Folder" }).click();
    const toast = page.locator("[data-sonner-toast]");
    await toast.waitFor();
    assert.equal(await toast.getAttribute("data-type"), "error");
    assert.equal(await toast.locator("[data-title]").textContent(), "Couldn't remember this folder");
    assert.equal(await toast.locator("[data-description]").textContent(), "Failed to write settings.json: read-only file system");
    const { x, y, width, height } = await toast.boundingBox();
    assert.ok(x + width > 1280 - 60 && y + height > 800 - 60, "toast sits in the bottom-right corner");
    assert.deepEqual((await calls(page, "set_last_folder")).map((c) => c.args), [{ path: "/home/me/queries" }]);
    assert.ok(await page.getByText("queries", { exact: true }).isVisible());
    await page.close();
  });
});
