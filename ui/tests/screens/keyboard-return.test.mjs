// Where the keys typed next go once a dialog, a menu or a toolbar button is
// done: back where the keyboard was before it, the shown editor at its caret
// most often (a click on a button puts the keyboard on the button on the way,
// and the keys typed next went nowhere), a field elsewhere when that had it.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { connect, editorLines, liveConnections, POD, screenTests, setEditorText, WITH_POD } from "./harness.mjs";

const screens = screenTests();

const dialog = (page) => page.getByRole("dialog");
const question = (page) => page.getByRole("alertdialog");
const toolbar = (page) => page.getByRole("toolbar", { name: "Query" });
const gone = (locator) => locator.waitFor({ state: "detached" });

const TEXT = "select 1 from dual";
// The caret after "select 1": keys typed at the end of the text would not show a caret put back at the end.
const CARET_BACK = " from dual".length;
const TYPED = "select 1X from dual";

const TOKEN = "qvt_" + "a".repeat(64);
const MCP_ON = { mcp_status: { value: { enabled: true, running: true, port: 47100, token: TOKEN, url: "http://127.0.0.1:47100", error: null } } };

const fileTab = {
  id: "file", title: "report.sql", filePath: "/q/report.sql", dirty: false, encoding: "UTF-8", params: [], viewState: null,
  sql: "select 0 from dual", detached: false, stamp: "v1",
};
const WITH_FILE_TAB = {
  load_session: { value: { tabs: [fileTab], activeTabId: "file", layout: {}, sidebarOpen: null, dropped: [] } },
  write_text_file: { value: "v2" },
};
// Connected, the pod answers a run with one row.
const WITH_RESULT = {
  ...WITH_POD,
  execute_sql: { value: { columns: ["ONE"], columnMeta: [], rows: [{ ONE: "1" }], rowCount: 1, maxRows: 20, durationMs: 5 } },
};

/** The wizard opened by a click on New, on the kind that needs nothing installed, to its success page. */
async function wizardToSuccess(page) {
  await page.getByRole("button", { name: "New", exact: true }).click();
  await dialog(page).getByRole("radio", { name: "Integration Cloud" }).click();
  await dialog(page).getByRole("button", { name: "Next", exact: true }).click();
  await dialog(page).getByRole("radio", { name: "Single Sign-On" }).click();
  await dialog(page).getByLabel("Nickname", { exact: true }).fill("OIC");
  await dialog(page).getByLabel("Instance URL", { exact: true }).fill("https://oic.example.com");
  await dialog(page).getByRole("button", { name: "Next", exact: true }).click();
  await dialog(page).getByRole("button", { name: "Next", exact: true }).click();
  await dialog(page).getByRole("button", { name: "Create Connection", exact: true }).click();
  await dialog(page).getByText("OIC is saved and ready.").waitFor();
}

/** Runs the text (which the result answers), so that Export opens; the caret stays where it was put after. */
async function runForExport(page) {
  await page.keyboard.press("Control+Enter");
  await toolbar(page).getByRole("button", { name: "Export" }).and(page.locator(":enabled")).waitFor();
}

async function openExport(page) {
  await toolbar(page).getByRole("button", { name: "Export" }).click();
  await dialog(page).getByText("Export results").waitFor();
}

/**
 * Each way a dialog, menu or button ends: its back end, what it needs done
 * before the caret is placed (`before`, with the keyboard in the editor), and
 * the end itself, done by the pointer or keys as a person would.
 */
const ENDS = {
  "the wizard's Done": {
    replies: {},
    handlers: liveConnections,
    async end(page) {
      await wizardToSuccess(page);
      await dialog(page).getByRole("button", { name: "Done", exact: true }).click();
      await gone(dialog(page));
    },
  },
  "the wizard's Escape, typed into": {
    replies: {},
    handlers: liveConnections,
    async end(page) {
      await page.getByRole("button", { name: "New", exact: true }).click();
      await dialog(page).getByRole("radio", { name: "Integration Cloud" }).click();
      await dialog(page).getByRole("button", { name: "Next", exact: true }).click();
      await dialog(page).getByLabel("Nickname", { exact: true }).fill("OIC");
      await page.keyboard.press("Escape");
      await gone(dialog(page));
    },
  },
  "the save dialog's Cancel": {
    replies: { "shell:dialog_save": { value: null } },
    async end(page) {
      await toolbar(page).getByRole("button", { name: "Save" }).click();
      await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "shell:dialog_save"));
    },
  },
  "Save on a file tab": {
    replies: WITH_FILE_TAB,
    async end(page) {
      await toolbar(page).getByRole("button", { name: "Save" }).click();
      await toolbar(page).getByRole("button", { name: "Save" }).and(page.locator(":disabled")).waitFor();
    },
  },
  "Save on a file tab, pressed by the keyboard": {
    replies: WITH_FILE_TAB,
    async end(page) {
      await toolbar(page).getByRole("button", { name: "Save" }).focus();
      await page.keyboard.press("Enter");
      await toolbar(page).getByRole("button", { name: "Save" }).and(page.locator(":disabled")).waitFor();
    },
  },
  "the export dialog's Close": {
    replies: WITH_RESULT,
    before: runForExport,
    async end(page) {
      await openExport(page);
      await dialog(page).getByRole("button", { name: "Close", exact: true }).last().click();
      await gone(dialog(page));
    },
  },
  "the export dialog's Escape": {
    replies: WITH_RESULT,
    before: runForExport,
    async end(page) {
      await openExport(page);
      await dialog(page).getByLabel("Row limit").fill("500");
      await page.keyboard.press("Escape");
      await gone(dialog(page));
    },
  },
  "the export's save dialog, then the export dialog's cross": {
    replies: { ...WITH_RESULT, "shell:dialog_save": { value: null } },
    before: runForExport,
    async end(page) {
      await openExport(page);
      await dialog(page).getByRole("button", { name: "Export…" }).click();
      await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "shell:dialog_save"));
      await dialog(page).getByRole("button", { name: "Close", exact: true }).first().click();
      await gone(dialog(page));
    },
  },
  // No connection: Run is off, and a press lands on the wrapper that shows its tip.
  "a click on the disabled Run": {
    replies: {},
    async end(page) {
      const box = await toolbar(page).getByRole("button", { name: "Run" }).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    },
  },
  "a choice in the formatting options": {
    replies: {},
    async end(page) {
      await toolbar(page).getByRole("button", { name: "Formatting options" }).click();
      await page.getByRole("menuitemcheckbox", { name: "4 spaces" }).click();
      await gone(page.getByRole("menu"));
    },
  },
  "the edit dialog's Save": {
    replies: { ...WITH_POD, update_connection: { value: { ...POD, nickname: "Renamed pod" } } },
    async end(page) {
      await page.getByRole("button", { name: `Edit ${POD.nickname}` }).click();
      await dialog(page).getByLabel("Nickname", { exact: true }).fill("Renamed pod");
      await dialog(page).getByRole("button", { name: "Save", exact: true }).click();
      await gone(dialog(page));
    },
  },
  "a question's Cancel (the token's Regenerate)": {
    replies: MCP_ON,
    async before(page) {
      await page.getByRole("navigation", { name: "Activity bar" }).getByRole("button", { name: "MCP" }).click();
      await page.getByRole("region", { name: "MCP" }).getByRole("button", { name: "Regenerate token" }).and(page.locator(":enabled")).waitFor();
      await page.locator("[data-region=Editor] .view-lines").click();
    },
    async end(page) {
      await page.getByRole("region", { name: "MCP" }).getByRole("button", { name: "Regenerate token" }).click();
      await question(page).getByRole("button", { name: "Cancel" }).click();
      await gone(question(page));
    },
  },
};

/** The next event of `type` makes the page busy for a while right after its handlers. */
async function busyAfterNext(page, type) {
  await page.evaluate((t) => {
    const busy = () => {
      const end = performance.now() + 500;
      while (performance.now() < end);
    };
    addEventListener(t, () => setTimeout(busy, 0), { capture: true, once: true });
  }, type);
}

/** Puts the keyboard in the editor holding TEXT, with the caret after "select 1". */
async function caretInText(page) {
  await setEditorText(page, TEXT);
  for (let i = 0; i < CARET_BACK; i++) await page.keyboard.press("ArrowLeft");
}

/** The editor's text once `text` shows or a moment has passed, and whether the editor has the keyboard. */
async function editorAfter(page, text) {
  await page.waitForFunction((t) => [...document.querySelectorAll("[data-region=Editor] .view-line")].some((l) => l.textContent.replace(/\u00a0/g, " ") === t), text, { timeout: 2000 }).catch(() => {});
  return { lines: await editorLines(page), inEditor: await page.evaluate(() => Boolean(document.activeElement?.closest("[data-region=Editor]"))) };
}

describe("the keyboard after a dialog, a menu or a toolbar button", () => {
  for (const [name, way] of Object.entries(ENDS)) {
    it(`${name}: the keys typed next land in the editor at its caret`, async () => {
      const { page, errors } = await screens.open(way.replies, way.handlers);
      if (way.before === runForExport) await connect(page);
      await caretInText(page);
      if (way.before) {
        await way.before(page);
        await caretInText(page);
      }
      await way.end(page);
      await page.keyboard.type("X");
      assert.deepEqual(await editorAfter(page, TYPED), { lines: [TYPED], inEditor: true });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  // The dialog goes at once, but the keyboard comes back a moment later: a page busy at that moment
  // handles the keys typed meanwhile first.
  it("Escape on the export dialog on a busy page: the keys typed right after land in the editor at its caret", async () => {
    const { page, errors } = await screens.open(WITH_RESULT);
    await connect(page);
    await caretInText(page);
    await runForExport(page);
    await caretInText(page);
    await openExport(page);
    await busyAfterNext(page, "keydown");
    await page.keyboard.press("Escape");
    await page.keyboard.type("X");
    assert.deepEqual(await editorAfter(page, TYPED), { lines: [TYPED], inEditor: true });
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("a dialog opened by a click while a field elsewhere had the keyboard gives it back to that field", async () => {
    const { page } = await screens.open(MCP_ON, liveConnections);
    await caretInText(page);
    await page.getByRole("navigation", { name: "Activity bar" }).getByRole("button", { name: "MCP" }).click();
    const port = page.getByRole("region", { name: "MCP" }).getByLabel("Port");
    await port.click();
    await port.press("End");
    await page.getByRole("button", { name: "New", exact: true }).click();
    await dialog(page).getByRole("radio", { name: "Integration Cloud" }).click();
    await page.keyboard.press("Escape");
    await gone(dialog(page));
    await page.keyboard.type("9");
    assert.equal(await port.inputValue(), "471009");
    assert.deepEqual(await editorLines(page), [TEXT]);
    await page.close();
  });

  it("a dialog opened by the keyboard from a button gives it back to the button", async () => {
    const { page } = await screens.open({}, liveConnections);
    // The editor takes the keyboard as it comes up: after that, not before, the button is given it.
    await page.waitForFunction(() => Boolean(document.activeElement?.closest("[data-region=Editor]")));
    const plus = page.getByRole("button", { name: "New", exact: true });
    await plus.focus();
    await page.keyboard.press("Enter");
    await dialog(page).waitFor();
    await page.keyboard.press("Escape");
    await gone(dialog(page));
    // The dialog gives the keyboard back a moment after it goes (a key typed meanwhile is handed on first).
    const back = await plus.evaluate((b) => new Promise((done) => {
      const end = performance.now() + 2000;
      const look = () => (b === document.activeElement || performance.now() > end ? done(b === document.activeElement) : requestAnimationFrame(look));
      look();
    }));
    assert.equal(back, true);
    await page.close();
  });
});
