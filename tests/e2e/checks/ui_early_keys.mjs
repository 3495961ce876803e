// Keys typed right after clicks, through the real program with real input on the display: the window hands
// the page a mouse event only once the page has taken the one before, so on a busy page keys typed after a
// click can reach it before the click. They land where the click puts the keyboard: after "+", a click on a
// connection and a click in the new tab's editor, every letter typed is in the new tab's text.
import { HELPERS, display, sessionText } from "./ui_late_keys.mjs";
import { PREFIX, atpServerFields } from "./ui_workbench.mjs";
import { startFakeOracle, until } from "./support.mjs";

const NICKNAMES = ["Early keys A", "Early keys B"];
// How long the page's main thread is held from the press on "+": the other clicks and the first keys are
// made meanwhile.
const BUSY_MS = 1500;
// Typed at 25 keys a second.
const SQL = "select invoice_id from ap_invoices_all";
const KEY_DELAY_MS = 40;

// Runs in the page: the next press holds the main thread for `ms`; the key presses that reach the page
// before the third press from then on are counted (the click in the editor comes third). A key the page
// holds back goes no further than its first listener, which stops it: counted there.
function holdFromNextPress(ms) {
  for (const [type, probe] of window.__earlyKeyProbes ?? []) removeEventListener(type, probe, { capture: true });
  window.__keysBeforeThirdPress = 0;
  let presses = 0;
  const onPress = (e) => {
    if (!e.isTrusted || ++presses > 1) return;
    const end = performance.now() + ms;
    while (performance.now() < end);
  };
  const counted = new WeakSet();
  const onKey = (e) => {
    if (!e.isTrusted || counted.has(e) || presses >= 3 || ["Shift", "Control", "Alt", "Meta"].includes(e.key)) return;
    counted.add(e);
    window.__keysBeforeThirdPress++;
  };
  if (!window.__stopCounted) {
    window.__stopCounted = true;
    const stop = Event.prototype.stopImmediatePropagation;
    KeyboardEvent.prototype.stopImmediatePropagation = function () {
      if (this.type === "keydown") window.__earlyKeyProbes?.find(([type]) => type === "keydown")?.[1](this);
      return stop.call(this);
    };
  }
  window.__earlyKeyProbes = [["pointerdown", onPress], ["keydown", onKey]];
  for (const [type, probe] of window.__earlyKeyProbes) addEventListener(type, probe, { capture: true });
}

export async function earlyKeyChecks({ check, driver, expectEqual, dataDir, fakeBinary }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + HELPERS + `const holdFromNextPress = ${holdFromNextPress};\n` + body, ...args);
  let fake = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "early-keys.db" });
    await check("keys typed right after +, a click on a connection and one in the editor land in the new tab while the page is busy", async () => {
      for (const nickname of NICKNAMES) await inPage(`await qv.createAtpConnection(args[0], args[1]);`, atpServerFields(nickname, fake.url), nickname);
      // Each round activates the other connection.
      for (const nickname of [...NICKNAMES, ...NICKNAMES]) {
        const page = await inPage(`await qv.waitFor("the strip", lk.strip, 10000);
          const row = [...document.querySelectorAll("button[aria-pressed]")].find((b) => qv.text(b.querySelector("span") ?? b) === args[0]);
          return { width: innerWidth, height: innerHeight, count: lk.tabs().length, plus: lk.middle(lk.strip().querySelector("button[aria-label='New query']")),
            connection: lk.middle(row), editor: lk.middle(document.querySelector("[data-region=Editor]")) };`, nickname);
        const input = display(page);
        await inPage(`holdFromNextPress(args[0]);`, BUSY_MS);
        input.clicks([page.plus, page.connection, page.editor]);
        input.type(SQL, KEY_DELAY_MS);
        const [lines, title, early] = await inPage(`const tab = await qv.waitFor("the new tab shown", () => lk.tabs().length === args[1] && lk.selected(lk.tabs().at(-1)) && lk.tabs().at(-1), 10000);
          await qv.waitFor("the text typed", () => lk.lines().join("") === args[0], 5000).catch(() => {});
          return [lk.lines(), qv.text(tab), window.__keysBeforeThirdPress];`, SQL, page.count + 1);
        expectEqual(lines, [SQL], `the new tab's text, after a click on ${nickname}`);
        if (early === 0) throw new Error("no key reached the page before the click in the editor");
        let saved = null;
        await until("the text on disk", () => (saved = sessionText(dataDir, title)) === SQL, 5000).catch(() => {});
        expectEqual(saved, SQL, "the new tab's text on disk");
      }
    });
  } finally {
    fake?.stop();
  }
}
