// Typing at a script's speed while the page is busy: every key lands in the
// field, the editor's tab or the terminal that had the focus when it was
// typed, however late the page gets it.
// The program's window queues keys and mouse events apart and hands the page
// its next key only once the page has taken the last, so a click can reach a
// busy page ahead of keys typed before it; chromium keeps them in order. So
// these tests hand the page its events in the order that window does, each
// stamped with the time it was made, while a timer keeps the page busy.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, connect, editorLines, liveConnections, POD, screenTests, setEditorText, waitForCall, WITH_POD } from "./harness.mjs";

const screens = screenTests();

const dialog = (page) => page.getByRole("dialog");

// Keys beside characters, as the browser needs them described.
const SPECIAL = {
  Backspace: { code: "Backspace", windowsVirtualKeyCode: 8 },
  Enter: { code: "Enter", windowsVirtualKeyCode: 13, text: "\r" },
  Tab: { code: "Tab", windowsVirtualKeyCode: 9 },
};

/** A key's press, from its name: a character, a key of SPECIAL, or "Control+" either. */
function pressOf(name) {
  const chord = /^Control\+(.+)$/.exec(name);
  if (!chord) return SPECIAL[name] ? { key: name, ...SPECIAL[name] } : { key: name, text: name, unmodifiedText: name };
  const key = chord[1];
  const { text: _text, ...special } = SPECIAL[key] ?? { code: `Key${key.toUpperCase()}`, windowsVirtualKeyCode: key.toUpperCase().charCodeAt(0) };
  return { key, ...special, modifiers: 2 };
}

/** Keys and clicks sent straight to the browser, each stamped 5 ms after the one before. */
async function inputOf(page) {
  const cdp = await page.context().newCDPSession(page);
  let clock = Date.now() / 1000;
  const stamp = () => (clock += 0.005);
  const key = async (name, timestamp) => {
    const { text: _text, unmodifiedText: _unmodified, ...up } = pressOf(name);
    await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...pressOf(name), timestamp });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...up, timestamp });
  };
  const click = async (locator, timestamp) => {
    const box = await locator.boundingBox();
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2, button: "left", clickCount: 1, timestamp };
    await cdp.send("Input.dispatchMouseEvent", { type: "mousePressed", ...at });
    await cdp.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...at });
  };
  return {
    /**
     * Types `keys` into the focused field, clicks `next` and types `more`, as
     * the window hands them over: the click goes ahead of the last `late` keys.
     */
    async typeClickType(keys, late, next, more) {
      const typed = keys.map((k) => [k, stamp()]);
      const clickedAt = stamp();
      const after = more.map((k) => [k, stamp()]);
      for (const [k, at] of typed.slice(0, keys.length - late)) await key(k, at);
      await click(next, clickedAt);
      for (const [k, at] of [...typed.slice(keys.length - late), ...after]) await key(k, at);
    },
    /**
     * Types `keys`, clicks each of `clicks` and types `more`, as the window hands them over: the clicks
     * go ahead of the last `late` keys, which the window notes as handed over before the first click.
     */
    async typeClicksType(keys, late, clicks, more) {
      const typed = keys.map((k) => [k, stamp()]);
      const clicked = clicks.map((c) => [c, stamp()]);
      const after = more.map((k) => [k, stamp()]);
      for (const [k, at] of typed.slice(0, keys.length - late)) await key(k, at);
      await page.evaluate((n) => window.__mock.keysInFlight(n), late);
      for (const [c, at] of clicked) await click(c, at);
      for (const [k, at] of [...typed.slice(keys.length - late), ...after]) await key(k, at);
    },
    /**
     * Clicks each of `clicks`, then types `keys`, as the window hands them over when its mouse events
     * lag behind its keys: it notes each press as it is made, and the first `ahead[i]` keys reach the
     * page before click i.
     */
    async clickType(clicks, keys, ahead) {
      const clicked = clicks.map((c) => [c, stamp()]);
      const typed = keys.map((k) => [k, stamp()]);
      for (const [c] of clicked) {
        const b = await c.boundingBox();
        await page.evaluate(([x, y]) => window.__mock.noteAhead(x, y), [b.x + b.width / 2, b.y + b.height / 2]);
      }
      for (const [i, [c, at]] of clicked.entries()) {
        for (const [k, keyAt] of typed.splice(0, ahead[i] - (keys.length - typed.length))) await key(k, keyAt);
        await click(c, at);
      }
      for (const [k, at] of typed) await key(k, at);
    },
  };
}

/** Empties the editor's text, its caret in it. */
async function clearEditor(page) {
  await page.locator("[data-region=Editor] .view-lines").click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Delete");
}

/** Keeps the page's main thread busy 40 ms of every turn until stopped. */
async function keepBusy(page) {
  await page.evaluate(() => {
    window.__busy = setInterval(() => {
      const end = performance.now() + 40;
      while (performance.now() < end);
    }, 0);
  });
  return () => page.evaluate(() => clearInterval(window.__busy));
}

describe("keys typed just before a click", () => {
  it("stay in the wizard's field they were typed in, deletions too; the keys after the click go to the field clicked", async () => {
    const { page } = await screens.open({}, liveConnections);
    await page.getByRole("button", { name: "New", exact: true }).click();
    await dialog(page).getByRole("radio", { name: "Autonomous Database" }).click();
    await dialog(page).getByRole("button", { name: "Next", exact: true }).click();
    const nickname = dialog(page).getByLabel("Nickname", { exact: true });
    const url = dialog(page).getByLabel("ORDS Base URL", { exact: true });
    const schema = dialog(page).getByLabel("Schema", { exact: true });
    await nickname.click();
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    await input.typeClickType([..."Demo ADX", "Backspace", "B"], 3, url, [..."http://x"]);
    await input.typeClickType([..."/y"], 2, schema, [..."HR"]);
    await stop();
    assert.deepEqual([await nickname.inputValue(), await url.inputValue(), await schema.inputValue()], ["Demo ADB", "http://x/y", "HR"]);
    await page.close();
  });

  it("stay in the Params field they were typed in", async () => {
    const { page } = await screens.open();
    await page.getByRole("button", { name: "Params" }).click();
    const from = page.getByRole("textbox", { name: "date_from" });
    const to = page.getByRole("textbox", { name: "date_to" });
    await from.click();
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    await input.typeClickType([..."2024-01-01"], 2, to, [..."2025-12-31"]);
    await stop();
    assert.deepEqual([await from.inputValue(), await to.inputValue()], ["2024-01-01", "2025-12-31"]);
    await page.close();
  });
});

describe("keys typed into the editor just before a click", () => {
  const queryTabs = (page) => page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab");
  /** Says that the editor shows `lines`, once it has drawn them (it draws on the next frame). */
  const showsLines = async (page, lines) => {
    const drawn = () => [...document.querySelectorAll("[data-region=Editor] .view-line")]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\u00a0/g, " "));
    await page.waitForFunction(`JSON.stringify((${drawn})()) === ${JSON.stringify(JSON.stringify(lines))}`, null, { timeout: 5000 }).catch(() => {});
    assert.deepEqual(await editorLines(page), lines);
  };
  /** Two empty tabs, the first one shown with the editor's caret in it. */
  async function twoTabs(page) {
    await clearEditor(page);
    await page.getByRole("button", { name: "New query" }).click();
    await queryTabs(page).nth(0).click();
    await page.waitForFunction(() => document.activeElement?.closest(".monaco-editor"));
  }

  it("stay in the tab they were typed in, doing there what the editor does; the keys after the click go to the tab clicked", async () => {
    const { page, errors } = await screens.open();
    await twoTabs(page);
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    // "(" closes itself, ")" then goes over the one it put in, Enter keeps the indent, Tab indents one
    // step more, Backspace takes "1".
    await input.typeClickType([..."  select (a", "b", ")", "Enter", "Tab", "1", "Backspace", "2"], 7, queryTabs(page).nth(1), [..."x"]);
    await stop();
    await showsLines(page, ["x"]);
    await queryTabs(page).nth(0).click();
    // The caret is where the last late key left it.
    await page.keyboard.type("!");
    await showsLines(page, ["  select (ab)", "    2!"]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("go where the caret was when the click put it elsewhere in the same text, and the keys after the click go there", async () => {
    const { page } = await screens.open();
    await setEditorText(page, "first line\nsecond line");
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("End");
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    await input.typeClickType([..." one"], 3, page.locator("[data-region=Editor] .view-line").nth(1), [..." two"]);
    await stop();
    await showsLines(page, ["first line one", "second line two"]);
    await page.close();
  });

  it("stay in the text when the click takes the keyboard to a panel, and the caret moves on with them", async () => {
    const { page } = await screens.open();
    await setEditorText(page, "select");
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    await input.typeClickType([..." 1 from dual", "Control+z", ..." 2"], 4, page.getByRole("tab", { name: "Terminal" }), []);
    await stop();
    await page.locator("[data-region=Terminal] .xterm-rows").waitFor();
    // Back in the editor, where its caret was left.
    await page.locator("[data-region=Editor] .native-edit-context").focus();
    await page.keyboard.type("!");
    // Ctrl+Z undid the last word typed, the late "l" with it, as it does in the editor.
    await showsLines(page, ["select 1 from 2!"]);
    await page.close();
  });

  it("paste the clipboard's text in the tab they were typed in with Ctrl+V, and the keys after it follow it", async () => {
    const { page } = await screens.open({ "shell:clipboard_text": { value: "1 from dual", delayMs: 200 } });
    await twoTabs(page);
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    await input.typeClickType([..."select ", "Control+v", ..." --"], 4, queryTabs(page).nth(1), [..."x"]);
    await stop();
    await showsLines(page, ["x"]);
    await queryTabs(page).nth(0).click();
    await showsLines(page, ["select 1 from dual --"]);
    await page.close();
  });

  it("run the tab they were typed in with Ctrl+Enter", async () => {
    const { page } = await screens.open(WITH_POD);
    await connect(page);
    await twoTabs(page);
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    await input.typeClickType([..."select 7 from dual", "Control+Enter"], 3, queryTabs(page).nth(1), []);
    await stop();
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "execute_sql" && c.args.sql.startsWith("select 7")));
    // (Connecting ran "select 1 from dual".)
    assert.deepEqual((await calls(page, "execute_sql")).map((c) => c.args.sql).slice(1), ["select 7 from dual"]);
    await showsLines(page, [""]);
    await page.close();
  });
});

describe("a click that acts on the keys typed before it", () => {
  const queryTabs = (page) => page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab");
  const question = (page) => page.getByRole("alertdialog");

  it("Run runs the tab it was clicked in with every key typed before it, once, though another tab is shown before they come", async () => {
    const { page } = await screens.open(WITH_POD);
    await connect(page);
    await clearEditor(page);
    await page.getByRole("button", { name: "New query" }).click();
    await queryTabs(page).nth(0).click();
    await page.waitForFunction(() => document.activeElement?.closest(".monaco-editor"));
    const run = page.getByRole("toolbar", { name: "Query" }).getByRole("button", { name: "Run" });
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    // A Ctrl+Enter typed before the click and a second click on Run are that same run.
    await input.typeClicksType([..."select 7 from dual", "Control+Enter"], 5, [run, run, queryTabs(page).nth(1)], [..."x"]);
    await stop();
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === "execute_sql").length > 1);
    await page.waitForTimeout(300);
    // (Connecting ran "select 1 from dual".)
    assert.deepEqual((await calls(page, "execute_sql")).map((c) => c.args.sql).slice(1), ["select 7 from dual"]);
    assert.deepEqual(await editorLines(page), ["x"]);
    await page.close();
  });

  it("Run clicked on a busy page, then a run key while it waits for the keys or runs, sends the statement once", async () => {
    const { page } = await screens.open(WITH_POD);
    await connect(page);
    await clearEditor(page);
    const run = page.getByRole("toolbar", { name: "Query" }).getByRole("button", { name: "Run" });
    const statements = async () => (await calls(page, "execute_sql")).map((c) => c.args.sql).slice(1); // (connecting ran one)
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    // The key typed after the click ends the wait for the keys typed before it.
    await input.typeClicksType([..."select 7 from dual"], 5, [run], ["Control+Enter"]);
    await stop();
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === "execute_sql").length > 1);
    await page.waitForTimeout(300);
    assert.deepEqual(await statements(), ["select 7 from dual"]);
    // While the database works on it, the run keys join it too, and a press on Run, off meanwhile, leaves
    // the keyboard in the editor.
    await page.evaluate(() => window.__mock.holdNext("execute_sql", "run"));
    await run.click();
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === "execute_sql").length > 2);
    await page.keyboard.press("Control+Enter");
    await page.keyboard.press("Control+Shift+Enter");
    const b = await run.boundingBox();
    await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
    await page.keyboard.type(" --");
    await page.evaluate(() => window.__mock.release("run"));
    await page.waitForTimeout(300);
    assert.deepEqual(await statements(), ["select 7 from dual", "select 7 from dual"]);
    assert.deepEqual(await editorLines(page), ["select 7 from dual --"]);
    await page.close();
  });

  it("a tab's cross waits for the keys typed before it, and asks when they made the tab hold unsaved text", async () => {
    const { page } = await screens.open();
    await page.getByRole("button", { name: "New query" }).click();
    await page.waitForFunction(() => document.activeElement?.closest(".monaco-editor"));
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    await input.typeClicksType([..."select 1"], 3, [page.getByRole("button", { name: "Close untitled-2.sql" })], []);
    await stop();
    await question(page).getByText("Save the changes to untitled-2.sql?").waitFor();
    await page.keyboard.press("Escape");
    await question(page).waitFor({ state: "detached" });
    assert.deepEqual(await editorLines(page), ["select 1"]);
    await page.close();
  });
});

describe("keys typed just after a click that reach the page before it", () => {
  const queryTabs = (page) => page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab");
  const editor = (page) => page.locator("[data-region=Editor] .view-lines");
  const connection = (page) => page.getByRole("button", { name: POD.nickname, pressed: true });
  // [what, the clicks, the keys typed after them, how many keys come before each click, what the tabs then hold]
  const cases = [
    ["go to the editor clicked after a connection, though some come before each click", (p) => [connection(p), editor(p)], [..."select 1"], [1, 3], ["", "select 1"]],
    ["go to the tab clicked, not the one shown before", (p) => [queryTabs(p).nth(0)], [..."x"], [1], ["x", ""]],
  ];
  for (const [what, clicks, keys, ahead, texts] of cases) {
    it(what, async () => {
      const { page } = await screens.open(WITH_POD);
      await connect(page);
      await clearEditor(page);
      await page.getByRole("button", { name: "New query" }).click();
      await page.waitForFunction(() => document.activeElement?.closest(".monaco-editor"));
      const input = await inputOf(page);
      await input.clickType(clicks(page), keys, ahead);
      const shown = await queryTabs(page).evaluateAll((tabs) => tabs.findIndex((t) => t.getAttribute("aria-selected") === "true"));
      await page.waitForFunction((text) => document.querySelector("[data-region=Editor] .view-lines")?.textContent.replace(/\u00a0/g, " ") === text, texts[shown], { timeout: 5000 }).catch(() => {});
      const held = [];
      for (const i of [0, 1]) {
        await queryTabs(page).nth(i).click();
        held.push((await editorLines(page)).join("\n"));
      }
      assert.deepEqual(held, texts);
      await page.close();
    });
  }
});

describe("keys typed into the terminal just before a click", () => {
  it("reach the shell in the order they were typed; the keys after the click go to the editor clicked", async () => {
    const { page } = await screens.open();
    await clearEditor(page);
    await page.getByRole("tab", { name: "Terminal" }).click();
    await page.locator("[data-region=Terminal] .xterm-rows").waitFor();
    await waitForCall(page, "terminal_spawn");
    await page.locator("[data-region=Terminal]").click();
    await page.waitForFunction(() => document.activeElement?.classList.contains("xterm-helper-textarea"));
    const input = await inputOf(page);
    const stop = await keepBusy(page);
    await input.typeClickType([..."echo hi", "Enter", "Control+c"], 5, page.locator("[data-region=Editor] .view-lines"), [..."x"]);
    await stop();
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === "terminal_write").map((c) => c.args.data).join("").includes("\x03"));
    assert.equal((await calls(page, "terminal_write")).map((c) => c.args.data).join(""), "echo hi\r\x03");
    assert.deepEqual(await editorLines(page), ["x"]);
    await page.close();
  });
});

describe("keys typed before the editor is up", () => {
  // A tab as the session restores it: two lines, no caret kept (the editor puts it at the start).
  const SESSION = {
    load_session: {
      value: {
        tabs: [{ id: "tab-1", title: "q.sql", filePath: null, dirty: true, encoding: null, params: [], viewState: null, sql: "select 1\nfrom dual", detached: false, stamp: null }],
        activeTabId: "tab-1", layout: {}, sidebarOpen: null, dropped: [],
      },
    },
  };
  /** Holds the editor's code back until the answer's `release` is called: the editor loads last. */
  function editorHeld() {
    let release;
    const held = new Promise((done) => (release = done));
    return { release, route: (page) => page.route(/CodeEditor-[^/]*\.js$/, async (route) => (await held, route.continue())) };
  }
  /**
   * Clicks where the editor's text will be (below the tab strip and toolbar, or where they will be on a
   * page not drawn yet) and types Ctrl+End and `text`.
   */
  async function clickAndType(page, text) {
    const area = (await page.locator("section[aria-label=Editor]").count()) ? await page.locator("section[aria-label=Editor]").boundingBox() : { x: 300, y: 0, width: 700, height: 400 };
    await page.mouse.click(area.x + area.width / 2, area.y + area.height * 0.6);
    await page.keyboard.press("Control+End");
    await page.keyboard.type(text);
  }

  it("go in at the editor's caret once it is up, after a click where it is coming", async () => {
    const editor = editorHeld();
    const { page } = await screens.open(SESSION, null, editor.route);
    await clickAndType(page, " -- after");
    assert.equal(await page.locator(".monaco-editor").count(), 0, "the editor came before the keys");
    editor.release();
    await page.waitForFunction(() => document.querySelector("[data-region=Editor] .view-lines")?.textContent.includes("after"), null, { timeout: 10000 }).catch(() => {});
    assert.deepEqual(await editorLines(page), ["select 1", "from dual -- after"]);
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "save_tab_buffer" && c.args.text === "select 1\nfrom dual -- after"));
    await page.close();
  });

  it("go in once it is up when they come before the page is drawn, as on a page loaded again", async () => {
    const editor = editorHeld();
    let page = null;
    const held = { load_session: { ...SESSION.load_session, hold: "session" } };
    const opened = screens.open(held, null, async (p) => {
      page = p;
      await editor.route(p);
    });
    while (!page) await new Promise((r) => setTimeout(r, 10));
    await page.waitForFunction(() => window.__mock?.calls.some((c) => c.cmd === "load_session"));
    await clickAndType(page, " -- before");
    await page.evaluate(() => window.__mock.release("session"));
    await opened;
    editor.release();
    await page.waitForFunction(() => document.querySelector("[data-region=Editor] .view-lines")?.textContent.includes("before"), null, { timeout: 10000 }).catch(() => {});
    assert.deepEqual(await editorLines(page), ["select 1", "from dual -- before"]);
    await page.close();
  });

  it("go into the first tab's editor, opened with New query on a page without tabs", async () => {
    const editor = editorHeld();
    const empty = { load_session: { value: { ...SESSION.load_session.value, tabs: [], activeTabId: null } } };
    const { page } = await screens.open(empty, null, editor.route);
    await page.getByRole("button", { name: "New query" }).click();
    await page.keyboard.type("select 2");
    editor.release();
    await page.waitForFunction(() => document.querySelector("[data-region=Editor] .view-lines")?.textContent.includes("2"), null, { timeout: 10000 }).catch(() => {});
    assert.deepEqual(await editorLines(page), ["select 2"]);
    await page.close();
  });
});
