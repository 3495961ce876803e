// The new-connection wizard against the scripted shell: each kind's road from
// the first step to the success page, what closing it keeps or takes back, and
// how it holds still while it grows.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, liveConnections, loadedCatalog, podWithoutObjects, screenTests, waitForCall } from "./harness.mjs";

const screens = screenTests();

const dialog = (page) => page.getByRole("dialog");
const fill = async (page, label, value) => dialog(page).getByLabel(label, { exact: true }).fill(value);
const button = (page, name) => dialog(page).getByRole("button", { name, exact: true });

async function startWizard(page, kind) {
  await page.getByRole("button", { name: "New", exact: true }).click();
  await dialog(page).getByRole("radio", { name: kind }).click();
  await button(page, "Next").click();
}

async function fillFusionBasic(page) {
  await fill(page, "Nickname", "Pod");
  await fill(page, "Base URL", "https://pod.example.com");
  await fill(page, "Username", "me");
  await fill(page, "Password", "secret");
}

describe("new-connection wizard", () => {
  it("Fusion basic: Next waits for a test; objects before Create Connection; metadata unlocks after", async () => {
    const { page } = await screens.open({ load_metadata: { value: loadedCatalog(12345) } }, liveConnections);
    await startWizard(page, "Fusion");
    await fillFusionBasic(page);
    assert.equal(await dialog(page).getByLabel("Password", { exact: true }).getAttribute("type"), "password");
    const next = button(page, "Next");
    assert.ok(await next.isDisabled());
    await button(page, "Test Connection").click();
    await dialog(page).getByText("Confirmed this session", { exact: false }).waitFor();
    await next.click();
    await dialog(page).getByText("Finishing touches").waitFor();
    await next.click();
    await dialog(page).getByText("Set up the instance").waitFor();
    // The test already proved the objects; the catalog is open to load.
    await dialog(page).getByText("Velisto objects — already on this pod.").waitFor();
    await button(page, "Load").click();
    await dialog(page).getByText("12,345 tables loaded — autocomplete is ready.").waitFor();
    const create = await button(page, "Create Connection").boundingBox();
    await button(page, "Create Connection").click();
    await dialog(page).getByText("Pod is saved and ready.").waitFor();
    await dialog(page).getByText("Velisto objects are installed and metadata is loaded — autocomplete is ready.").waitFor();
    // Done sits in the button row, its right edge and its height where Create Connection's were.
    const done = await button(page, "Done").boundingBox();
    assert.equal(Math.round(done.y), Math.round(create.y));
    assert.equal(Math.round(done.x + done.width), Math.round(create.x + create.width));
    await button(page, "Done").click();
    assert.equal(await dialog(page).count(), 0);
    assert.deepEqual((await calls(page, "create_connection")).length, 1);
    assert.equal((await calls(page, "delete_connection")).length, 0);
    await page.getByRole("button", { name: "Not checked Pod" }).or(page.getByRole("button", { name: "Connected Pod" })).first().waitFor();
    await page.close();
  });

  it("Fusion basic on a pod without the report objects: the test passes the step, Review installs them", async () => {
    const { page } = await screens.open({}, [liveConnections, podWithoutObjects]);
    await startWizard(page, "Fusion");
    await fillFusionBasic(page);
    await button(page, "Test Connection").click();
    // The pod accepted the sign-in and only lacks the objects: that is a passed server step.
    await dialog(page).getByText("Confirmed this session", { exact: false }).waitFor();
    await button(page, "Next").click();
    await button(page, "Next").click();
    const objects = dialog(page).getByRole("listitem", { name: "Create Velisto objects" });
    await objects.getByText("Uploads the report and data model", { exact: false }).waitFor();
    assert.ok(await button(page, "Create Connection").isDisabled(), "no connection without the objects");
    assert.ok(await button(page, "Load").isDisabled(), "the catalog is read through the objects");
    await objects.getByRole("button", { name: "Create" }).click();
    await objects.getByText("Velisto objects — already on this pod.").waitFor();
    assert.deepEqual((await calls(page, "ensure_velisto_objects")).map((c) => c.args), [{ connectionId: "new-1" }]);
    await button(page, "Create Connection").click();
    await dialog(page).getByText("Pod is saved and ready.").waitFor();
    await dialog(page).getByText("Velisto objects are installed. You can load metadata any time from Edit.").waitFor();
    // Closing the success page any way but Done still keeps the connection.
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Connected Pod" }).waitFor();
    assert.equal((await calls(page, "delete_connection")).length, 0);
    await page.close();
  });

  it("every way of closing the success page keeps the connection; abandoning before it deletes", async () => {
    const { page } = await screens.open({}, liveConnections);
    const ways = {
      Escape: () => page.keyboard.press("Escape"),
      "the close button": () => button(page, "Close").click(),
      "a click outside": () => page.mouse.click(5, 5),
    };
    for (const [way, close] of Object.entries(ways)) {
      await startWizard(page, "Integration Cloud");
      await dialog(page).getByRole("radio", { name: "Single Sign-On" }).click();
      await fill(page, "Nickname", `OIC ${way}`);
      await fill(page, "Instance URL", "https://oic.example.com");
      await button(page, "Next").click();
      await button(page, "Next").click();
      await dialog(page).getByText("Nothing to install", { exact: false }).waitFor();
      await button(page, "Create Connection").click();
      await dialog(page).getByText("Integration Cloud needs nothing installed on the instance.").waitFor();
      await close();
      await dialog(page).waitFor({ state: "detached" });
      assert.equal((await calls(page, "delete_connection")).length, 0, way);
    }
    const kept = await page.evaluate(() => window.__mock.calls.filter((c) => c.cmd === "create_connection").length);
    assert.equal(kept, 3);
    for (const way of Object.keys(ways)) await page.getByRole("button", { name: `OIC ${way}` }).first().waitFor();
    await page.close();
  });

  it("cannot be closed while it works; once idle again, closing takes back what it saved", async () => {
    const { page } = await screens.open({}, liveConnections);
    await startWizard(page, "Fusion");
    await fillFusionBasic(page);
    await page.evaluate(() => window.__mock.holdNext("create_connection", "create"));
    await button(page, "Test Connection").click();
    await waitForCall(page, "create_connection");
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    assert.ok(await button(page, "Close").isDisabled());
    assert.equal(await dialog(page).count(), 1, "still open while the save is in flight");
    await page.evaluate(() => window.__mock.release("create"));
    await dialog(page).getByText("Confirmed this session", { exact: false }).waitFor();
    assert.equal((await calls(page, "delete_connection")).length, 0);
    await page.keyboard.press("Escape");
    await waitForCall(page, "delete_connection");
    assert.deepEqual((await calls(page, "delete_connection")).map((c) => c.args.id), ["new-1"]);
    await page.close();
  });

  it("Integration Cloud SSO passes the server step without signing in; abandoning deletes what it saved", async () => {
    const { page } = await screens.open({}, liveConnections);
    await startWizard(page, "Integration Cloud");
    await dialog(page).getByRole("radio", { name: "Single Sign-On" }).click();
    await fill(page, "Nickname", "OIC");
    await fill(page, "Instance URL", "https://oic.example.com");
    await dialog(page).getByText("Not checked — you can continue without it").waitFor();
    await button(page, "Next").click();
    await dialog(page).getByText("Use as Integration Cloud MCP").waitFor();
    const [created] = await calls(page, "create_connection");
    assert.equal(created.args.input.authType, "sso");
    assert.equal((await calls(page, "set_active_connection")).length, 0, "a kind without SQL is never made active");
    await page.keyboard.press("Escape");
    await waitForCall(page, "delete_connection");
    assert.deepEqual((await calls(page, "delete_connection")).map((c) => c.args.id), ["new-1"]);
    await page.close();
  });

  it("Autonomous Database: schema required, a failed test shows its text, Fusion SSO switches to basic", async () => {
    const { page } = await screens.open({ check_atp_connection: { error: "ORDS call failed (401): <b>no</b>" } }, liveConnections);
    await page.getByRole("button", { name: "New", exact: true }).click();
    await button(page, "Next").click();
    await dialog(page).getByRole("radio", { name: "Single Sign-On" }).click();
    await button(page, "Back").click();
    await dialog(page).getByRole("radio", { name: "Autonomous Database" }).click();
    await button(page, "Next").click();
    assert.equal(await dialog(page).getByRole("radio", { name: "Single Sign-On" }).count(), 0);
    await fill(page, "Nickname", "ADB");
    await fill(page, "ORDS Base URL", "https://adb.example.com");
    await fill(page, "Username", "admin");
    await fill(page, "Password", "pw");
    const test = button(page, "Test Connection");
    assert.ok(await test.isDisabled(), "no schema yet");
    await fill(page, "Schema", "HR");
    await test.click();
    await dialog(page).getByText("Connection failed").waitFor();
    // The remote text shows as text, markup and all.
    await dialog(page).getByText("ORDS call failed (401): <b>no</b>", { exact: false }).waitFor();
    assert.ok(await button(page, "Next").isDisabled());
    // An objects-missing text is no pass for a kind without report objects.
    await page.evaluate(() => window.__mock.set("check_atp_connection", { error: "report definition not found" }));
    await test.click();
    await dialog(page).getByText("Velisto objects not installed", { exact: false }).waitFor();
    assert.ok(await button(page, "Next").isDisabled());
    await page.close();
  });

  it("Autonomous Database: the success page speaks of the catalog only", async () => {
    const { page } = await screens.open({ load_metadata: { value: { source: "atp", tableCount: 7, key: "k" } } }, liveConnections);
    await startWizard(page, "Autonomous Database");
    await fill(page, "Nickname", "ADB");
    await fill(page, "ORDS Base URL", "https://adb.example.com");
    await fill(page, "Schema", "HR");
    await fill(page, "Username", "admin");
    await fill(page, "Password", "pw");
    await button(page, "Test Connection").click();
    await dialog(page).getByText("Confirmed this session", { exact: false }).waitFor();
    await button(page, "Next").click();
    await button(page, "Next").click();
    await button(page, "Load").click();
    await dialog(page).getByText("7 tables loaded — autocomplete is ready.").waitFor();
    await button(page, "Create Connection").click();
    await dialog(page).getByText("ADB is saved and ready.").waitFor();
    await dialog(page).getByText("Metadata is loaded — autocomplete is ready.").waitFor();
    assert.equal(await dialog(page).getByText("Velisto", { exact: false }).count(), 0);
    await page.close();
  });
});

/** Relative luminance of a CSS rgb() colour, for contrast ratios. */
function luminance(rgb) {
  const [r, g, b] = rgb.match(/[\d.]+/g).slice(0, 3).map((v) => {
    const c = Number(v) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contrast = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);

describe("the wizard's look", () => {
  const light = { load_settings: { value: { lastFolder: null, formatter: {}, editor: {}, mcp: { enabled: false, port: 47100, token: null }, theme: "light" } } };

  it("keeps its top edge still from step to step and through a long failure; at the smallest window its buttons and outcome stay in view", async () => {
    const failure = { check_atp_connection: { error: "ORDS call failed (500): line one\nline two\nline three\nline four\nline five" } };
    const { page } = await screens.open(failure, liveConnections);
    await page.getByRole("button", { name: "New", exact: true }).click();
    const top = async () => (await dialog(page).boundingBox()).y;
    const first = await top();
    await dialog(page).getByRole("radio", { name: "Autonomous Database" }).click();
    await button(page, "Next").click();
    const serverStep = await dialog(page).boundingBox();
    assert.equal(serverStep.y, first, "another step keeps the top edge");
    for (const [label, value] of [["Nickname", "ADB"], ["ORDS Base URL", "https://adb.example.com"], ["Schema", "HR"], ["Username", "u"], ["Password", "p"]])
      await fill(page, label, value);
    await button(page, "Test Connection").click();
    const outcome = dialog(page).getByText("line five", { exact: false });
    await outcome.waitFor();
    assert.equal((await dialog(page).boundingBox()).y, first, "the failure did not move the top edge");

    await page.setViewportSize({ width: 900, height: 600 });
    await button(page, "Test Connection").click();
    await outcome.waitFor();
    await page.waitForTimeout(100);
    const inView = async (locator) => {
      const b = await locator.boundingBox();
      return b.y >= 0 && b.y + b.height <= 600;
    };
    assert.ok(await inView(dialog(page)), "the dialog fits the window");
    for (const name of ["Back", "Test Connection", "Next", "Close"]) assert.ok(await inView(button(page, name)), `${name} is in view`);
    const footer = await button(page, "Next").boundingBox();
    const card = await dialog(page).getByRole("status").boundingBox();
    assert.ok(card.y >= 0 && card.y < footer.y, "the outcome is scrolled into view above the buttons");
    // The failure keeps to the card's room; its last line is there to scroll to.
    await outcome.scrollIntoViewIfNeeded();
    const shown = await outcome.boundingBox();
    assert.ok(shown.y >= 0 && shown.y + shown.height <= footer.y, "the failure's last line shows above the buttons");
    await page.close();
  });

  it("in the light theme an empty enabled field looks like one to type into", async () => {
    const { page } = await screens.open(light, liveConnections);
    await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
    await startWizard(page, "Fusion");
    const field = dialog(page).getByLabel("Nickname", { exact: true });
    assert.ok(await field.isEnabled());
    const look = await field.evaluate((el) => {
      const panel = getComputedStyle(el.closest("[role=dialog]")).backgroundColor;
      const own = getComputedStyle(el);
      return { panel, fill: own.backgroundColor, edge: own.borderTopColor };
    });
    // A disabled field is greyed below its surroundings with an edge that fades into it.
    assert.ok(luminance(look.fill) >= luminance(look.panel), `field ${look.fill} is darker than the dialog ${look.panel}`);
    assert.ok(contrast(look.edge, look.fill) >= 1.5, `the edge ${look.edge} hardly shows on ${look.fill}`);
    await page.close();
  });
});
