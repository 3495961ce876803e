// The MCP side section against a scripted back end that keeps the server's
// settings as the real one does: switching on (a token made on the way), a
// start that fails, the port field's commit rule, the hidden token and its
// regeneration after a question, and the copies with their "Copied".
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, screenTests } from "./harness.mjs";

const screens = screenTests();
const TOKEN = "qvt_" + "a".repeat(64);
const RENEWED = "qvt_" + "b".repeat(64);

/**
 * In the page: the MCP commands over one stored state; a port listed in
 * __takenPorts fails to start with the bind text; __mcpFailure, when set, fails
 * the next command with that text. Clipboard writes are kept in __copied.
 */
function mcpBackend() {
  const s = { enabled: false, port: 47100, token: null, running: false, error: null };
  window.__takenPorts = [];
  window.__mcpFailure = null;
  window.__copied = [];
  navigator.clipboard.writeText = async (text) => void window.__copied.push(text);
  const status = () => ({
    value: { enabled: s.enabled, running: s.running, port: s.port, token: s.token, url: s.running ? `http://127.0.0.1:${s.port}` : null, error: s.error },
  });
  const start = () => {
    const taken = window.__takenPorts.includes(s.port);
    s.running = !taken;
    s.error = taken ? `Couldn't listen on 127.0.0.1:${s.port}: Address already in use. Is another copy of Quorvane, or another program, using that port?` : null;
  };
  const failing = () => {
    const text = window.__mcpFailure;
    window.__mcpFailure = null;
    return text ? { error: text } : null;
  };
  window.__mock.handle("mcp_status", status);
  window.__mock.handle("mcp_set_enabled", ({ enabled }) => {
    const failed = failing();
    if (failed) return failed;
    s.enabled = enabled;
    if (enabled) {
      s.token ??= "qvt_" + "a".repeat(64);
      start();
    } else {
      s.running = false;
      s.error = null;
    }
    return status();
  });
  window.__mock.handle("mcp_set_port", ({ port }) => {
    if (port < 1024) return { error: "Pick a port of 1024 or above." };
    s.port = port;
    if (s.enabled && s.token) start();
    return status();
  });
  window.__mock.handle("mcp_regenerate_token", () => {
    s.token = "qvt_" + "b".repeat(64);
    if (s.enabled) start();
    return status();
  });
}

async function openMcp(page) {
  await page.getByRole("navigation", { name: "Activity bar" }).getByRole("button", { name: "MCP" }).click();
  const section = page.getByRole("region", { name: "MCP" });
  await section.getByRole("button", { name: /^Turn (on|off)$/ }).waitFor();
  return section;
}

const copied = (page) => page.evaluate(() => window.__copied);

describe("MCP section", () => {
  it("turns the server on and off; the status bar follows every answer", async () => {
    const { page, errors } = await screens.open({}, mcpBackend);
    const section = await openMcp(page);
    assert.equal(await section.getByLabel("Token, click to copy").textContent(), "");
    assert.ok(await section.getByRole("button", { name: "Show token" }).isDisabled());
    assert.ok(await section.getByRole("button", { name: "Regenerate token" }).isDisabled());
    assert.ok(await page.getByRole("img", { name: "MCP not running" }).isVisible());

    await section.getByRole("button", { name: "Turn on" }).click();
    await section.getByText("Listening").waitFor();
    assert.deepEqual((await calls(page, "mcp_set_enabled")).map((c) => c.args), [{ enabled: true }]);
    assert.ok(await page.getByRole("img", { name: "MCP running" }).isVisible());
    assert.equal(await section.getByLabel("Token, click to copy").textContent(), "•".repeat(20));
    await section.getByRole("button", { name: "Show token" }).click();
    assert.equal(await section.getByLabel("Token, click to copy").textContent(), TOKEN);

    await section.getByLabel("Token, click to copy").click();
    await page.getByText("Copied").first().waitFor();
    await section.getByRole("button", { name: "Copy prompt for an LLM" }).click();
    await section.getByRole("button", { name: "Copy address" }).click();
    await page.waitForFunction(() => window.__copied.length === 3);
    assert.deepEqual(await copied(page), [
      TOKEN,
      `There's a Quorvane server at http://127.0.0.1:47100, bearer token ${TOKEN}, read GET / to learn it.`,
      "http://127.0.0.1:47100",
    ]);

    await section.getByRole("button", { name: "Turn off" }).click();
    await section.getByText("Off", { exact: true }).waitFor();
    assert.ok(await page.getByRole("img", { name: "MCP not running" }).isVisible());
    // Off with a token: no address, so the prompt is empty, and still says "Copied".
    await section.getByRole("button", { name: "Copy prompt for an LLM" }).click();
    await page.waitForFunction(() => window.__copied.length === 4);
    assert.equal((await copied(page))[3], "");
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("shows a start that failed at the top, and reads the status again when opened", async () => {
    const { page } = await screens.open({}, mcpBackend);
    // The launch start failed after the page's first look at the status.
    await page.evaluate(() => window.__takenPorts.push(47100));
    let section = await openMcp(page);
    await section.getByRole("button", { name: "Turn on" }).click();
    const bindText = "Couldn't listen on 127.0.0.1:47100: Address already in use. Is another copy of Quorvane, or another program, using that port?";
    await section.getByText(bindText).waitFor();
    assert.ok(await section.getByText("Not running").isVisible());
    assert.ok(await section.getByRole("button", { name: "Turn off" }).isVisible());

    // A command that fails shows its own text above, and leaves the status as it was.
    await page.evaluate(() => (window.__mcpFailure = "Failed to write /x/settings.json: disk full"));
    await section.getByRole("button", { name: "Turn off" }).click();
    await section.getByText("Failed to write /x/settings.json: disk full").waitFor();
    assert.ok(await section.getByText(bindText).isVisible());

    // Opening the section again asks for the status again.
    const before = (await calls(page, "mcp_status")).length;
    await page.getByRole("navigation", { name: "Activity bar" }).getByRole("button", { name: "Explorer" }).click();
    section = await openMcp(page);
    await page.waitForFunction((n) => window.__mock.calls.filter((c) => c.cmd === "mcp_status").length > n, before);
    await page.close();
  });

  it("commits a port only on Enter or leaving the field, and only a new one from 1024 up", async () => {
    const { page } = await screens.open({}, mcpBackend);
    const section = await openMcp(page);
    const port = section.getByLabel("Port");
    await port.fill("80");
    await port.press("Enter");
    await port.fill("70000");
    await port.press("Enter");
    await port.fill("47100");
    await port.blur();
    assert.equal((await calls(page, "mcp_set_port")).length, 0);
    assert.equal(await port.inputValue(), "47100");

    await port.fill("");
    await port.pressSequentially("47a2x00");
    assert.equal(await port.inputValue(), "47200");
    await port.press("Enter");
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === "mcp_set_port"));
    assert.deepEqual((await calls(page, "mcp_set_port")).map((c) => c.args), [{ port: 47200 }]);
    await port.blur();
    assert.equal((await calls(page, "mcp_set_port")).length, 1, "the port it now has is not sent again");
    await page.close();
  });

  it("regenerates the token only after the question is answered", async () => {
    const { page } = await screens.open({}, mcpBackend);
    const section = await openMcp(page);
    await section.getByRole("button", { name: "Turn on" }).click();
    await section.getByText("Listening").waitFor();

    await section.getByRole("button", { name: "Regenerate token" }).click();
    const question = page.getByRole("alertdialog", { name: "Regenerate token?" });
    await question.getByText("The current token stops working immediately. Every caller using it must be given the new one.").waitFor();
    await question.getByRole("button", { name: "Cancel" }).click();
    await question.waitFor({ state: "hidden" });
    assert.equal((await calls(page, "mcp_regenerate_token")).length, 0);

    await section.getByRole("button", { name: "Regenerate token" }).click();
    await question.getByRole("button", { name: "Regenerate" }).click();
    await section.getByRole("button", { name: "Show token" }).click();
    await section.getByText(RENEWED).waitFor();
    assert.equal((await calls(page, "mcp_regenerate_token")).length, 1);
    await page.close();
  });
});
