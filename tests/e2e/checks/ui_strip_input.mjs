// The tab strip under real mouse and keyboard input on the display: after a click on the shown tab, on
// another tab, on "+", and after Escape or Cancel on the close question, the keys typed next land in the
// shown tab's editor at its caret (in the page and in the session on disk); a double-click on a tab's
// cross closes that tab only, though the next tab's cross slides under the pointer.
import { HELPERS, display, sessionText } from "./ui_late_keys.mjs";
import { PREFIX } from "./ui_workbench.mjs";

// Runs in the page: the shown tab, its cross, the close question and its Cancel.
function stripHelpers() {
  const shown = () => lk.tabs().find(lk.selected);
  const crossOf = (tab) => tab.parentElement.querySelector("button[aria-label^='Close ']");
  const question = () => document.querySelector("[role=alertdialog]");
  const cancel = () => [...(question()?.querySelectorAll("button") ?? [])].find((b) => qv.text(b) === "Cancel");
  const inEditor = () => Boolean(document.activeElement?.closest("[data-region=Editor]"));
  return { shown, crossOf, question, cancel, inEditor };
}

const STRIP = `const st = (${stripHelpers})();\n`;

// A short pause after a click on a busy display.
const PAUSE_MS = 300;

export async function stripInputChecks({ check, driver, expectEqual, until, dataDir }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + HELPERS + STRIP + body, ...args);
  const pause = () => new Promise((r) => setTimeout(r, PAUSE_MS));

  await check("keys typed after a click on the shown tab, on another tab, on + and after the close question land in the editor", async () => {
    // A tab of its own, shown, with the keyboard on the strip's "+" (as after a click there by the keyboard).
    const page = await inPage(`await qv.waitFor("the strip", lk.strip, 10000);
      const count = lk.tabs().length;
      const plus = lk.strip().querySelector("button[aria-label='New query']");
      plus.click();
      await qv.waitFor("a new tab", () => lk.tabs().length === count + 1);
      await qv.waitFor("an empty editor", () => lk.lines().join("") === "");
      plus.focus();
      return { width: innerWidth, height: innerHeight, title: qv.text(st.shown()), plus: lk.middle(plus) };`);
    const input = display(page);
    const at = (what, ...args) => inPage(`return lk.middle(${what});`, ...args);
    // Keys typed after a click: once the page has the press, they may still reach it before the click.
    const clickAt = async (point) => {
      await inPage(`window.__pressed = false;
        addEventListener("pointerdown", () => (window.__pressed = true), { capture: true, once: true });`);
      input.click(point);
      await inPage(`await qv.waitFor("the press", () => window.__pressed);`);
    };
    const typedAfter = async (click, text, lines) => {
      await click();
      input.type(text);
      const [shown, focused] = await inPage(`await qv.waitFor("the text typed", () => lk.lines().join("\\n") === args[0], 5000).catch(() => null);
        return [lk.lines(), st.inEditor()];`, lines.join("\n"));
      expectEqual([shown, focused], [lines, true], `after ${text.trim()}`);
    };

    await typedAfter(async () => clickAt(await at(`st.shown()`)), "select 1", ["select 1"]);
    await typedAfter(async () => {
      await clickAt(await at(`st.crossOf(st.shown())`));
      await inPage(`await qv.waitFor("the question", st.question);`);
      input.key("Escape");
      await inPage(`await qv.waitFor("the question to close", () => !st.question());`);
    }, " from dual", ["select 1 from dual"]);
    await typedAfter(async () => {
      await clickAt(await at(`st.crossOf(st.shown())`));
      await inPage(`await qv.waitFor("the question", st.question);`);
      await clickAt(await at(`st.cancel()`));
      await inPage(`await qv.waitFor("the question to close", () => !st.question());`);
    }, " -- kept", ["select 1 from dual -- kept"]);
    // "+" opens a tab that takes the keys; a click on the tab before it goes back there, at its caret.
    await typedAfter(async () => {
      await clickAt(page.plus);
      await inPage(`await qv.waitFor("the new tab", () => qv.text(st.shown()) !== args[0]);`, page.title);
    }, "select 2", ["select 2"]);
    await typedAfter(async () => clickAt(await at(`lk.tabs().find((t) => qv.text(t) === args[0])`, page.title)), " from dual", ["select 1 from dual -- kept from dual"]);

    // Only the question's click on the cross closed nothing: the tab is there with its text, on disk too.
    const expected = "select 1 from dual -- kept from dual";
    let saved = null;
    await until("the text on disk", () => (saved = sessionText(dataDir, page.title)) === expected, 5000).catch(() => {});
    expectEqual(saved, expected, "the tab's text on disk");
  });

  await check("a double-click on a tab's cross closes that tab only, though the next one slides under the pointer", async () => {
    // Two clean tabs alone in the strip (the others closed without saving: no tab slides for the strip's
    // scrolling), the first of them shown, so its cross is visible and the last one becomes shown, cross
    // and all, where the first was when the first goes.
    const page = await inPage(`const plus = lk.strip().querySelector("button[aria-label='New query']");
      const newTab = async () => {
        const count = lk.tabs().length;
        plus.click();
        await qv.waitFor("a new tab", () => lk.tabs().length === count + 1);
        return lk.tabs().at(-1);
      };
      const first = await newTab();
      first.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: lk.middle(first)[0], clientY: lk.middle(first)[1] }));
      (await qv.waitFor("Close Others", () => qv.find("menuitem", "Close Others"))).click();
      await qv.waitFor("the question or the close", () => st.question() || lk.tabs().length === 1);
      if (st.question()) qv.find("button", "Close Without Saving", st.question()).click();
      await qv.waitFor("the tab alone", () => lk.tabs().length === 1, 5000);
      const last = await newTab();
      first.click();
      await qv.waitFor("the first of them shown", () => lk.selected(first));
      await qv.sleep(300);
      return { width: innerWidth, height: innerHeight, count: lk.tabs().length, titles: [qv.text(first), qv.text(last)],
        cross: lk.middle(st.crossOf(first)) };`);
    const input = display(page);
    input.double(page.cross);
    await pause();
    const left = await inPage(`await qv.sleep(500);
      return [lk.tabs().length, st.shown() ? qv.text(st.shown()) : null, lk.tabs().some((t) => qv.text(t) === args[0])];`, page.titles[0]);
    expectEqual(left, [page.count - 1, page.titles[1], false], "the tabs after the double-click");
  });
}
