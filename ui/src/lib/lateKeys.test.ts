import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  focusWhenTyped, keyEdit, keyTaken, keysMadeBefore, KEYS_QUIET_MOST_MS, KEYS_QUIET_MS, KEYS_WAIT_MOST_MS, typedText, type FieldEdit,
} from "./lateKeys";

describe("a late key", () => {
  const clicks = [
    { at: 100, from: "nickname" },
    { at: 200, from: "url" },
  ];
  it.each([
    ["typed before the first click", 99, "nickname"],
    ["typed between the clicks", 150, "url"],
    ["made at the click's own time (not before it)", 200, null],
    ["typed after every click", 250, null],
  ])("%s belongs to %s", (_name, at, field) => {
    expect(focusWhenTyped(clicks, at)).toBe(field);
  });

  const pair = "\u{1F600}"; // two UTF-16 units
  const cases: [string, string, number, number, string, FieldEdit | null][] = [
    ["a character at the caret", "Demo AD", 7, 7, "B", { start: 7, end: 7, text: "B", inputType: "insertText" }],
    ["a character over the selection", "2024-xx", 5, 7, "0", { start: 5, end: 7, text: "0", inputType: "insertText" }],
    ["a character of two units", "a", 1, 1, pair, { start: 1, end: 1, text: pair, inputType: "insertText" }],
    ["Backspace after a character", "abc", 2, 2, "Backspace", { start: 1, end: 2, text: "", inputType: "deleteContentBackward" }],
    ["Backspace after a pair", `a${pair}`, 3, 3, "Backspace", { start: 1, end: 3, text: "", inputType: "deleteContentBackward" }],
    ["Backspace over the selection", "abc", 0, 2, "Backspace", { start: 0, end: 2, text: "", inputType: "deleteContentBackward" }],
    ["Backspace at the start", "abc", 0, 0, "Backspace", { start: 0, end: 0, text: "", inputType: "deleteContentBackward" }],
    ["Delete before a pair", `${pair}b`, 0, 0, "Delete", { start: 0, end: 2, text: "", inputType: "deleteContentForward" }],
    ["Delete at the end", "abc", 3, 3, "Delete", { start: 3, end: 3, text: "", inputType: "deleteContentForward" }],
    ["Enter", "abc", 3, 3, "Enter", null],
    ["Tab", "abc", 3, 3, "Tab", null],
    ["an arrow", "abc", 3, 3, "ArrowLeft", null],
  ];
  it.each(cases)("%s", (_name, value, start, end, key, edit) => {
    expect(keyEdit(value, start, end, key)).toEqual(edit);
  });
});

describe("the text a key types", () => {
  type Press = { key: string; ctrlKey?: boolean; altKey?: boolean; metaKey?: boolean; altGraph?: boolean };
  const event = ({ key, ctrlKey = false, altKey = false, metaKey = false, altGraph = false }: Press) =>
    ({ key, ctrlKey, altKey, metaKey, getModifierState: (m: string) => m === "AltGraph" && altGraph }) as unknown as KeyboardEvent;
  it.each<[string, Press, string | null]>([
    ["a letter", { key: "a" }, "a"],
    ["a character of two units", { key: "\u{1F600}" }, "\u{1F600}"],
    ["AltGr's character", { key: "@", altKey: true, altGraph: true }, "@"],
    ["a letter with Ctrl", { key: "c", ctrlKey: true }, null],
    ["a letter with Alt", { key: "f", altKey: true }, null],
    ["a letter with Cmd", { key: "v", metaKey: true }, null],
    ["Enter", { key: "Enter" }, null],
    ["Backspace", { key: "Backspace" }, null],
    ["a dead key", { key: "Dead" }, null],
  ])("%s", (_name, press, text) => {
    expect(typedText(event(press))).toBe(text);
  });
});

describe("a click waiting for the keys made before it", () => {
  // The page's clock, moved by hand: a timer that fires later than asked found the page busy.
  let now = 0;
  beforeEach(() => {
    now = 0;
    vi.useFakeTimers();
    vi.spyOn(performance, "now").mockImplementation(() => now);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  /** `ms` pass, of which the page was busy `busy` ms (its timers wait that long more). */
  const pass = async (ms: number, busy = 0) => {
    now += busy;
    now += ms;
    await vi.advanceTimersByTimeAsync(ms);
  };
  const waitFor = (at: number) => {
    const wait = { over: false };
    void keysMadeBefore(at).then(() => (wait.over = true));
    return wait;
  };

  it("ends as the first key made after the click comes, whatever came before", async () => {
    const wait = waitFor(1000);
    for (const at of [990, 995, 999]) {
      keyTaken(at);
      await pass(KEYS_QUIET_MS / 2);
    }
    expect(wait.over).toBe(false);
    keyTaken(1001);
    await pass(0);
    expect(wait.over).toBe(true);
  });

  it("ends once no key came for a quiet while with the page free; each key made before the click starts it again", async () => {
    const wait = waitFor(1000);
    await pass(KEYS_QUIET_MS - 10);
    keyTaken(998);
    await pass(KEYS_QUIET_MS - 10);
    expect(wait.over).toBe(false);
    await pass(10);
    expect(wait.over).toBe(true);
  });

  it("waits as long as the click took to come, within bounds", async () => {
    now = 1000 + 2 * KEYS_QUIET_MOST_MS;
    const late = waitFor(1000);
    await pass(KEYS_QUIET_MOST_MS - 1);
    expect(late.over).toBe(false);
    await pass(1);
    expect(late.over).toBe(true);

    now = 1000 + KEYS_QUIET_MS + 50;
    const somewhatLate = waitFor(1000);
    await pass(KEYS_QUIET_MS + 49);
    expect(somewhatLate.over).toBe(false);
    await pass(1);
    expect(somewhatLate.over).toBe(true);
  });

  it("waits again while the page was busy, but not for ever", async () => {
    const wait = waitFor(1000);
    await pass(KEYS_QUIET_MS, 2 * KEYS_QUIET_MS);
    expect(wait.over).toBe(false);
    await pass(KEYS_QUIET_MS);
    expect(wait.over).toBe(true);

    const busyAllAlong = waitFor(2000);
    for (let i = 0; i * 4 * KEYS_QUIET_MS < KEYS_WAIT_MOST_MS && !busyAllAlong.over; i++) await pass(KEYS_QUIET_MS, 3 * KEYS_QUIET_MS);
    expect(busyAllAlong.over).toBe(true);
  });
});

describe("a click the window noted, waiting for the keys it handed over before the click", () => {
  let now = 0;
  beforeEach(() => {
    now = 0;
    vi.useFakeTimers();
    vi.spyOn(performance, "now").mockImplementation(() => now);
    vi.resetModules();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  const pass = async (ms: number) => {
    now += ms;
    await vi.advanceTimersByTimeAsync(ms);
  };
  /** A fresh page: no key taken, nothing noted. */
  const page = async () => {
    const keys = await import("./lateKeys");
    /** Keys made at `at` onwards, each taken by the page (and its handlers done). */
    const take = async (n: number, at: number) => {
      for (let i = 0; i < n; i++) keys.keyTaken(at + i);
      await pass(0);
    };
    /** A press at `at` that the window noted after handing over `handed` keys; answers whether its wait is over. */
    const click = (at: number, handed: number, where = { x: 10, y: 20, button: 0 }) => {
      keys.pressNoted({ ...where, keys: handed });
      const wait = { over: false };
      void keys.keysBefore(keys.takePress(at, where.x, where.y, where.button)).then(() => (wait.over = true));
      return wait;
    };
    return { keys, take, click };
  };

  it("ends once the page has taken that many keys, however slowly and whenever they were made, and no sooner", async () => {
    const { take, click } = await page();
    await take(2, 100);
    const wait = click(1000, 5);
    for (const at of [200, 300]) {
      await take(1, at);
      await pass(KEYS_QUIET_MOST_MS / 2);
      expect(wait.over).toBe(false);
    }
    await take(1, 400);
    expect(wait.over).toBe(true);
  });

  it("ends at once when every key was in before the click", async () => {
    const { take, click } = await page();
    await take(3, 100);
    const wait = click(1000, 3);
    await pass(0);
    expect(wait.over).toBe(true);
  });

  // The page and the window see keys apart: the keys the page took before the
  // window noted them (a test driver's), and keys the window counted that never
  // reach the page (or ones before the page listened).
  it("learns keys only the page took from a click while the page was free, and still waits for the keys of the next", async () => {
    const { take, click } = await page();
    await take(4, 100);
    expect(click(1000, 1).over).toBe(false);
    await pass(0);
    const wait = click(2000, 3);
    await take(1, 1500);
    expect(wait.over).toBe(false);
    await take(1, 1600);
    expect(wait.over).toBe(true);
  });

  it("learns keys only the page took from the window's count it asks for after a pause in the keys", async () => {
    const { keys, take, click } = await page();
    const asked: number[] = [];
    keys.askHandedWith(async () => (asked.push(now), 2));
    await take(5, 100);
    await pass(keys.KEYS_ASK_AFTER_MS);
    expect(asked).toHaveLength(1);
    // Three keys only the page took: a click noted while keys are on their way still waits for them.
    const wait = click(2000, 4);
    await take(1, 1500);
    expect(wait.over).toBe(false);
    await take(1, 1600);
    expect(wait.over).toBe(true);
  });

  it("waits for a key that never comes no longer than the bound, once, and then knows it", async () => {
    const { take, click } = await page();
    await take(1, 100);
    const lost = click(1000, 2);
    await pass(KEYS_QUIET_MOST_MS - 1);
    expect(lost.over).toBe(false);
    await pass(1);
    expect(lost.over).toBe(true);
    await take(1, 1200);
    const next = click(2000, 4);
    await pass(0);
    expect(next.over).toBe(false);
    await take(1, 1300);
    expect(next.over).toBe(true);
  });

  it("takes the note made at the press's place: a note whose press never reached the page is passed over", async () => {
    const { keys, take } = await page();
    keys.pressNoted({ x: 500, y: 40, button: 0, keys: 9 });
    keys.pressNoted({ x: 10, y: 20, button: 2, keys: 1 });
    const press = keys.takePress(1000, 10.4, 19.6, 2);
    expect(press.note?.keys).toBe(1);
    await take(1, 100);
    let over = false;
    void keys.keysBefore(press).then(() => (over = true));
    await pass(0);
    expect(over).toBe(true);
    // A press the window noted nothing of (a test driver's) guesses from the keys' times.
    expect(keys.takePress(2000, 500, 40, 0).note).toBeNull();
  });

  it("ends as a key made after the click comes, before that key's own handlers", async () => {
    const { keys, click } = await page();
    const wait = click(1000, 3);
    keys.keyTaken(1001);
    await Promise.resolve();
    expect(wait.over).toBe(true);
  });
});
