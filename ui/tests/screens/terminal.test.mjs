// The Terminal tab: the emulator starts the shell once its listeners are in,
// follows the panel's size, shows output and the exit line, sends keys and the
// shell's clipboard text, and takes the theme's palette.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, screenTests, waitForCall } from "./harness.mjs";

const screens = screenTests();

const rows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("[data-region=Terminal] .xterm-rows > div")].map((r) => r.textContent.replace(/\u00a0/g, " ").trimEnd()),
  );
const utf8Base64 = (text) => Buffer.from(text, "utf8").toString("base64");

async function openTerminal(replies) {
  const opened = await screens.open(replies);
  const { page } = opened;
  await page.getByRole("tab", { name: "Terminal" }).click();
  await page.locator("[data-region=Terminal] .xterm-rows").waitFor();
  return opened;
}

describe("Terminal tab", () => {
  it("starts the shell, takes the panel's size, shows output and the exit line", async () => {
    const { page, errors } = await openTerminal();
    await waitForCall(page, "terminal_spawn");
    await waitForCall(page, "terminal_resize");
    const shownRows = (await rows(page)).length;
    const resize = (await calls(page, "terminal_resize")).at(-1).args;
    assert.equal(resize.rows, shownRows);
    assert.ok(resize.cols > 20, `cols ${resize.cols}`);
    assert.equal((await calls(page, "terminal_spawn")).length, 1);

    // "é" split over two events shows once.
    const bytes = Buffer.from("café ok\r\n", "utf8");
    for (const part of [bytes.subarray(0, 4), bytes.subarray(4)])
      await page.evaluate((p) => window.__mock.emit("terminal://output", p), part.toString("base64"));
    await page.evaluate((p) => window.__mock.emit("terminal://exit", p), null);
    await page.waitForFunction(() => document.querySelector("[data-region=Terminal] .xterm-rows").textContent.includes("[process exited]"));
    const shown = await rows(page);
    assert.deepEqual(shown.slice(0, 3), ["café ok", "", "[process exited]"]);

    // A smaller window: the emulator is fitted again and the shell told.
    const before = (await calls(page, "terminal_resize")).length;
    await page.setViewportSize({ width: 900, height: 600 });
    await page.waitForFunction((n) => window.__mock.calls.filter((c) => c.cmd === "terminal_resize").length > n, before);
    await page.waitForTimeout(200);
    const smaller = (await calls(page, "terminal_resize")).at(-1).args;
    assert.ok(smaller.cols < resize.cols, `cols ${smaller.cols} after ${resize.cols}`);
    assert.equal(smaller.rows, (await rows(page)).length);
    assert.deepEqual(errors, []);
  });

  it("shows a failed start in red", async () => {
    const { page } = await openTerminal({ terminal_spawn: { error: "spawn failed: No such file or directory (os error 2)" } });
    const line = page.locator("[data-region=Terminal] .xterm-rows > div").first();
    await page.waitForFunction(() => document.querySelector("[data-region=Terminal] .xterm-rows").textContent.includes("Failed"));
    assert.equal((await line.textContent()).replace(/\u00a0/g, " ").trimEnd(), "Failed to start terminal: spawn failed: No such file or directory (os error 2)");
    assert.match(await line.locator("span").first().getAttribute("class"), /xterm-fg-1\b/);
  });

  it("sends typed keys and the shell's clipboard text, and switches palette with the theme", async () => {
    const { page } = await openTerminal({ "shell:clipboard_text": { value: `echo ${utf8Base64("x")}` } });
    await waitForCall(page, "terminal_spawn");
    await page.locator("[data-region=Terminal] .xterm-helper-textarea").focus();
    await page.keyboard.type("ls");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Control+v");
    await waitForCall(page, "shell:clipboard_text");
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === "terminal_write").length >= 4);
    const written = (await calls(page, "terminal_write")).map((c) => c.args.data);
    assert.deepEqual(written, ["l", "s", "\r", "echo eA=="]);

    const background = () => page.evaluate(() => getComputedStyle(document.querySelector("[data-region=Terminal] .xterm-scrollable-element")).backgroundColor);
    assert.equal(await background(), "rgb(30, 33, 41)");
    await page.getByRole("button", { name: "Light mode" }).click();
    await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
    assert.equal(await background(), "rgb(255, 255, 255)");
  });

  it("keeps the keyboard, and the keys typed in it, when the editor finishes loading while the person types in it", async () => {
    let release;
    const held = new Promise((done) => (release = done));
    const holdEditor = (page) =>
      page.route(/CodeEditor-[^/]*\.js$/, async (route) => {
        await held;
        await route.continue();
      });
    const { page } = await screens.open({}, null, holdEditor);
    await page.getByRole("tab", { name: "Terminal" }).click();
    await page.locator("[data-region=Terminal] .xterm-rows").waitFor();
    await waitForCall(page, "terminal_spawn");
    await page.locator("[data-region=Terminal] .xterm-helper-textarea").focus();
    // Typed while the editor loads: the terminal has the keyboard, so the key is its own at once.
    await page.keyboard.type("l");
    await waitForCall(page, "terminal_write");
    release();
    await page.locator(".monaco-editor").waitFor();
    await page.waitForTimeout(100);
    await page.keyboard.type("s");
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === "terminal_write").length >= 2);
    assert.deepEqual((await calls(page, "terminal_write")).map((c) => c.args.data), ["l", "s"]);
  });
});
