// Typing at a script's speed while the page is busy: every key lands in the
// field that had the focus when it was typed, however late the page gets it.
// The program's window queues keys and mouse events apart and hands the page
// its next key only once the page has taken the last, so a click can reach a
// busy page ahead of keys typed before it; chromium keeps them in order. So
// these tests hand the page its events in the order that window does, each
// stamped with the time it was made, while a timer keeps the page busy.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { liveConnections, screenTests } from "./harness.mjs";

const screens = screenTests();

const dialog = (page) => page.getByRole("dialog");

const SPECIAL = { Backspace: { code: "Backspace", windowsVirtualKeyCode: 8 } };

/** Keys and clicks sent straight to the browser, each stamped 5 ms after the one before. */
async function inputOf(page) {
  const cdp = await page.context().newCDPSession(page);
  let clock = Date.now() / 1000;
  const stamp = () => (clock += 0.005);
  const key = async (name, timestamp) => {
    const down = SPECIAL[name] ? { key: name, ...SPECIAL[name] } : { key: name, text: name, unmodifiedText: name };
    await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...down, timestamp });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: name, timestamp });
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
  };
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
