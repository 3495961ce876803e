// The page's dialogs hold still under the pointer: a click just beside one
// keeps it with what was typed (Escape still closes it), and an outcome that
// appears under its fields (a test under way, its failure, a finished export)
// moves none of its buttons.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { connect, liveConnections, POD, screenTests, setEditorText, WITH_POD } from "./harness.mjs";

const screens = screenTests();

const dialog = (page) => page.getByRole("dialog");
const button = (page, name) => dialog(page).getByRole("button", { name, exact: true });
const shows = (page, text) => dialog(page).getByText(text, { exact: false }).waitFor();
const hold = (page, cmd) => page.evaluate((c) => window.__mock.holdNext(c, c), cmd);

// Outcomes: a press that waits for `text`, while the reply to `cmd` is held or not; the held reply given.
const pressedHeld = (cmd, name, text) => async (page) => {
  await hold(page, cmd);
  await pressed(name, text)(page);
};
const pressed = (name, text) => async (page) => {
  await button(page, name).click();
  await shows(page, text);
};
const answered = (cmd, text) => async (page) => {
  await page.evaluate((c) => window.__mock.release(c), cmd);
  await shows(page, text);
};
const LONG_FAILURE = "ORDS call failed (500): line one\nline two\nline three";

/**
 * Each dialog: its back end, how to open it with something typed (or chosen)
 * in it, what that input reads afterwards, and the outcomes to bring on one
 * after the other, each ending once it shows.
 */
const DIALOGS = {
  "the new-connection wizard": {
    replies: { check_atp_connection: { error: LONG_FAILURE } },
    handlers: liveConnections,
    async open(page) {
      await page.getByRole("button", { name: "New", exact: true }).click();
      await dialog(page).getByRole("radio", { name: "Autonomous Database" }).click();
      await button(page, "Next").click();
      for (const [label, value] of [["Nickname", "ADB"], ["ORDS Base URL", "https://adb.example.com"], ["Schema", "HR"], ["Username", "u"], ["Password", "p"]])
        await dialog(page).getByLabel(label, { exact: true }).fill(value);
    },
    typed: (page) => dialog(page).getByLabel("Nickname", { exact: true }).inputValue(),
    expected: "ADB",
    outcomes: {
      "testing": pressedHeld("create_connection", "Test Connection", "Testing…"),
      "failed": answered("create_connection", "line three"),
      "connected": async (page) => {
        await page.evaluate(() => window.__mock.set("check_atp_connection", { value: null }));
        await pressed("Test Connection", "Confirmed this session")(page);
      },
    },
  },
  "the edit dialog": {
    replies: { ...WITH_POD, execute_sql: { error: "Request failed: Connection refused\nwhile connecting\nto the pod" } },
    async open(page) {
      await page.getByRole("button", { name: `Edit ${POD.nickname}` }).click();
      await dialog(page).getByLabel("Nickname", { exact: true }).fill("Renamed pod");
      await button(page, "Instance").click();
    },
    async typed(page) {
      await button(page, "General").click();
      return dialog(page).getByLabel("Nickname", { exact: true }).inputValue();
    },
    expected: "Renamed pod",
    outcomes: {
      "checking": pressedHeld("execute_sql", "Load", "Checking the connection…"),
      "failed": answered("execute_sql", "to the pod"),
    },
  },
  "the import dialog": {
    replies: {
      "shell:dialog_open": { value: "/tmp/in.json" },
      preview_connection_import: { value: [{ nickname: "Prod", finalNickname: "Prod", kind: "fusion", baseUrl: "https://a.example.com", authType: "basic", outcome: "new", reason: null }] },
      import_connections: { error: "Failed to read /tmp/in.json: gone\nsecond line" },
    },
    async open(page) {
      await hold(page, "preview_connection_import");
      await page.getByRole("button", { name: "Import or export connections" }).click();
      await page.getByRole("menuitem", { name: "Import connections…" }).click();
      await shows(page, "Reading the file…");
    },
    outcomes: {
      "previewed": answered("preview_connection_import", "1 will be added."),
      "failed": pressed("Import 1", "second line"),
    },
  },
  "the connections export dialog": {
    replies: {
      ...WITH_POD,
      "shell:dialog_save": { value: "/tmp/out.json" },
      export_connections: { error: "Failed to write /tmp/out.json: Permission denied\nsecond line" },
    },
    async open(page) {
      await page.getByRole("button", { name: "Import or export connections" }).click();
      await page.getByRole("menuitem", { name: "Export connections…" }).click();
      await button(page, "Select none").click();
      await dialog(page).getByLabel(POD.nickname).check();
    },
    typed: (page) => dialog(page).getByLabel(POD.nickname).isChecked().then(String),
    expected: "true",
    outcomes: {
      "failed": pressed("Export 1…", "second line"),
    },
  },
  "the results export dialog": {
    replies: {
      ...WITH_POD,
      execute_sql: { value: { columns: ["ONE"], columnMeta: [], rows: [{ ONE: "1" }], rowCount: 1, maxRows: 20, durationMs: 5 } },
      "shell:dialog_save": { value: "/home/me/out.csv" },
      export_query: { value: { rows: 12345, pages: 3, path: "/home/me/out.csv", cancelled: false, capped: false } },
    },
    async open(page) {
      await connect(page);
      await setEditorText(page, "select 1 from dual order by 1");
      await page.keyboard.press("Control+Enter");
      await page.getByRole("grid", { name: "Results" }).waitFor();
      await page.getByRole("toolbar", { name: "Query" }).getByRole("button", { name: "Export" }).click();
      await dialog(page).getByLabel("Row limit").fill("5000");
    },
    typed: (page) => dialog(page).getByLabel("Row limit").inputValue(),
    expected: "5000",
    outcomes: {
      "running": pressedHeld("export_query", "Export…", "Running the first page…"),
      "done": answered("export_query", "12,345 rows in 3 pages"),
    },
  },
};

describe("dialogs", () => {
  for (const [name, d] of Object.entries(DIALOGS)) {
    it(`${name}: a click beside it keeps it and what was typed; Escape closes it`, async () => {
      const { page } = await screens.open(d.replies, d.handlers);
      await d.open(page);
      const box = await dialog(page).boundingBox();
      for (const [x, y] of [[5, 5], [box.x - 6, box.y + box.height - 10], [box.x + box.width / 2, box.y + box.height + 6]]) {
        await page.mouse.click(x, y);
        assert.equal(await dialog(page).count(), 1, `still open after a click at ${x},${y}`);
      }
      if (d.typed) assert.equal(await d.typed(page), d.expected);
      await page.keyboard.press("Escape");
      await dialog(page).waitFor({ state: "detached" });
      await page.close();
    });

    it(`${name}: its buttons stay put while outcomes come and go`, async () => {
      const { page } = await screens.open(d.replies, d.handlers);
      await d.open(page);
      const buttons = dialog(page).locator("footer");
      const before = await buttons.boundingBox();
      for (const [outcome, bringOn] of Object.entries(d.outcomes)) {
        await bringOn(page);
        assert.equal((await buttons.boundingBox()).y, before.y, `the buttons' height once ${outcome}`);
      }
      await page.close();
    });
  }
});

// Where a dialog's button row is, and that it is whole inside the window.
async function buttonRow(page) {
  const row = await dialog(page).locator("footer").boundingBox();
  const view = page.viewportSize();
  assert.ok(row.y >= 0 && row.y + row.height <= view.height, `the buttons are in the window at ${view.width} x ${view.height}`);
  return row.y;
}

/** Goes through every step or page of a dialog; each `visit` calls `at(what)` where the buttons are to be measured. */
const EVERY_PLACE = {
  "the new-connection wizard": {
    handlers: liveConnections,
    async visit(page, at) {
      await page.getByRole("button", { name: "New", exact: true }).click();
      // The kinds' descriptions, in the dialog's description too, take one line or two.
      for (const kind of ["Autonomous Database", "Fusion", "Integration Cloud"]) {
        await dialog(page).getByRole("radio", { name: kind }).click();
        await at(`the kind step, ${kind} chosen`);
      }
      await button(page, "Next").click();
      await at("the server step");
      await dialog(page).getByRole("radio", { name: "Single Sign-On" }).click();
      await at("the server step for single sign-on");
      await dialog(page).getByLabel("Nickname", { exact: true }).fill("OIC");
      await dialog(page).getByLabel("Instance URL", { exact: true }).fill("https://oic.example.com");
      await button(page, "Next").click();
      await dialog(page).getByText("Finishing touches").waitFor();
      await at("the options step");
      await button(page, "Next").click();
      await dialog(page).getByText("Nothing to install", { exact: false }).waitFor();
      await at("the review step");
      for (const step of ["Options", "Server & Auth", "Kind"]) {
        await button(page, step).click();
        await at(`back on the ${step} step`);
      }
    },
  },
  "the edit dialog": {
    replies: WITH_POD,
    async visit(page, at) {
      await page.getByRole("button", { name: `Edit ${POD.nickname}` }).click();
      for (const section of ["General", "Authentication", "Instance"]) {
        await button(page, section).click();
        await at(`the ${section} page`);
      }
      // The tallest page: the REST writes open under their switch.
      await dialog(page).getByRole("switch", { name: "Use as REST API MCP" }).click();
      await dialog(page).getByText("Allow writes").waitFor();
      await at("the Instance page with the REST writes");
      await button(page, "Authentication").click();
      await at("back on the Authentication page");
      await dialog(page).getByRole("radio", { name: "Single Sign-On" }).click();
      await at("the Authentication page for single sign-on");
      await button(page, "General").click();
      await at("back on the General page");
    },
  },
};

describe("a dialog's buttons stay in one place for its whole life", () => {
  for (const [name, d] of Object.entries(EVERY_PLACE)) {
    for (const size of [{ width: 1280, height: 800 }, { width: 900, height: 600 }]) {
      it(`${name}, on every step or page, at ${size.width} x ${size.height}`, async () => {
        const { page } = await screens.open(d.replies, d.handlers);
        await page.setViewportSize(size);
        const seen = [];
        await d.visit(page, async (what) => seen.push([what, await buttonRow(page)]));
        const [first] = seen;
        for (const [what, y] of seen) assert.equal(y, first[1], `the buttons' height on ${what} (${first[0]}: ${first[1]})`);
        await page.close();
      });
    }
  }
});
