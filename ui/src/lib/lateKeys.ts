// Keys that reach the page after a click made later than they were. The window
// queues keys and mouse events apart and hands the page the next key only once
// the page has taken the one before: while the page is busy, a click goes ahead
// of keys typed before it, and those keys reach the field the click focused
// ("Demo ADB" became "Demo AD" and the next field "Bhttp://…"). Every event
// carries the time it was made, so a key older than a click that came before it
// belongs where the focus was before that click: a text field gets the key's
// text there (or its deletion), any other key goes to that field as an event
// for its handlers, and the element the click focused sees nothing of it. The
// editor and the terminal keep a text area of their own: each registers as a
// key target, holds its place (the editor: the tab's text and caret) at a click
// and does with a late key what the key would have done there.
// A click that acts on what keys typed before it made (Run, a tab's close)
// waits for them: the window counts the key presses it hands the page and
// notes, ahead of each press of a mouse button, how many came before it.
// The other way round, the window hands the page a mouse event only once the
// page has taken the one before: on a busy page, keys typed after a click can
// come before it (after "+", a click on a connection and one in the editor,
// "select" lost "el" to the connection's button). A key the window handed over
// after a press the page has yet to take waits for that click, and then goes
// where the keyboard is.
// And a key typed with the keyboard nowhere while the editor is on its way (the
// page is drawn once the session is read, the editor's code loads after that)
// waits for the editor: a person clicks where its text shows up and types.

import { keyboardNowhere } from "./keyboard";

/** A click: when it was made, and what had the focus just before it. */
export type Click<T> = { at: number; from: T };

/** The last clicks kept; a key is never older than more than a few. */
const KEPT = 8;

/**
 * Where the focus was when a key made at `at` was typed, for a key older than
 * a click already handled (the first click made after it tells); null for a
 * key typed after every click. `clicks` are in the order they were made.
 */
export function focusWhenTyped<T>(clicks: readonly Click<T>[], at: number): T | null {
  return clicks.find((c) => c.at > at)?.from ?? null;
}

/** A change of a field's text: the range start..end replaced by `text`. */
export type FieldEdit = { start: number; end: number; text: string; inputType: "insertText" | "deleteContentBackward" | "deleteContentForward" };

const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;
const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;

/**
 * What a key does to a field's text with the selection start..end: a character
 * typed replaces the selection; Backspace and Delete remove the selection or
 * the character before or after the caret (both halves of a surrogate pair).
 * Null for a key that edits no text (Enter, Tab, arrows, a shortcut).
 */
export function keyEdit(value: string, start: number, end: number, key: string): FieldEdit | null {
  if ([...key].length === 1) return { start, end, text: key, inputType: "insertText" };
  if (key === "Backspace") {
    if (start !== end || start === 0) return { start, end, text: "", inputType: "deleteContentBackward" };
    const pair = start >= 2 && isLow(value.charCodeAt(start - 1)) && isHigh(value.charCodeAt(start - 2));
    return { start: start - (pair ? 2 : 1), end, text: "", inputType: "deleteContentBackward" };
  }
  if (key === "Delete") {
    if (start !== end || end === value.length) return { start, end, text: "", inputType: "deleteContentForward" };
    const pair = end + 1 < value.length && isHigh(value.charCodeAt(end)) && isLow(value.charCodeAt(end + 1));
    return { start, end: end + (pair ? 2 : 1), text: "", inputType: "deleteContentForward" };
  }
  return null;
}

type TextField = HTMLInputElement | HTMLTextAreaElement;
/** Input types whose text and selection a script can edit. */
const TEXT_INPUTS = new Set(["text", "search", "url", "tel", "password"]);

/** A field the page edits as the person types; the editor and the terminal keep a text area of their own. */
function textField(el: Element | null): TextField | null {
  if (el instanceof HTMLInputElement) return TEXT_INPUTS.has(el.type) ? el : null;
  return el instanceof HTMLTextAreaElement && !el.closest(".monaco-editor, .xterm") ? el : null;
}

/** A widget with a text area of its own (the editor, the terminal), which takes its late keys itself. */
export type KeyTarget = {
  /** Whether `el`, which has the focus, is where this widget takes keys. */
  owns(el: Element): boolean;
  /**
   * Called at a click while the widget has the focus: holds where a key typed
   * now acts, and answers what takes the keys typed before the click that
   * reach the page after it, in the order they were typed. It answers whether
   * it took the key: one the widget has no use for goes on its way.
   */
  hold(): Held;
};

/** What a key target holds at a click: what takes the late keys, and the place they act at (the caret, say). */
export type Held = { take: (e: KeyboardEvent) => boolean; place?: unknown };

const targets = new Set<KeyTarget>();

/** Registers a key target; answers the call that removes it. */
export function addKeyTarget(target: KeyTarget): () => void {
  targets.add(target);
  return () => targets.delete(target);
}

/** What had the keys just before a click: a text field, or a key target's held place. */
export type Holder = { field: TextField | null; take?: (e: KeyboardEvent) => boolean; place?: unknown };

function holderOf(el: Element | null): Holder {
  for (const target of targets) if (el && target.owns(el)) return { field: null, ...target.hold() };
  return awaitingHolder(el) ?? { field: textField(el) };
}

/**
 * The reasons keys wait: a key target on its way (see awaitKeyTarget), for
 * which every key waits, and the keyboard's place shut for a while (see
 * awaitKeyboardBack), for which the keys that edit text wait.
 */
const awaiting = { everyKey: 0, text: 0 };
const keysAwaited = () => awaiting.everyKey + awaiting.text > 0;
/** The keys that wait, in order. */
const awaitedKeys: KeyboardEvent[] = [];

/** A key that edits a field's text: a character typed, Backspace or Delete. */
const editsText = (e: KeyboardEvent) => typesText(e) && keyEdit("", 0, 0, e.key) !== null;

/**
 * What takes a key typed at `el` while keys wait: the wait for a key target,
 * when the keyboard is nowhere; the wait for the keyboard's place, when the key
 * edits text, wherever the keyboard is (a button it passes on the way would
 * take a space as a press).
 */
function awaitingHolder(el: Element | null): Holder | null {
  if (awaiting.everyKey > 0 && keyboardNowhere(el)) return { field: null, take: (e) => (awaitedKeys.push(e), true) };
  if (awaiting.text > 0 && textWaitsAt(el)) return { field: null, take: (e) => editsText(e) && (awaitedKeys.push(e), true) };
  return null;
}

/** What held the keyboard as each wait for its place began (the button that started the action). */
const textHolders: (Element | null)[] = [];

/**
 * Where text waits for the keyboard's place: nowhere, on something shut, or on
 * what held the keyboard as the wait began. A control the person moved to
 * meanwhile (a Cancel button) takes its keys.
 */
function textWaitsAt(el: Element | null): boolean {
  if (keyboardNowhere(el) || !el!.isConnected || (el as HTMLButtonElement).disabled === true) return true;
  return textHolders.includes(el);
}

/** Adds a reason to wait; answers the call that ends it. Once none is left, the keys that waited go where the keyboard is. */
function waitFor(reason: keyof typeof awaiting): () => void {
  awaiting[reason]++;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    awaiting[reason]--;
    if (keysAwaited()) return;
    const flush = () => !keysAwaited() && giveKeys(awaitedKeys.splice(0), holderOf(document.activeElement));
    // The target that was awaited comes in the same turn, when it comes; the keyboard's place is back now, and a
    // key that comes meanwhile goes there after the ones that waited.
    if (reason === "everyKey") setTimeout(flush, 0);
    else flush();
  };
}

/**
 * Says that a key target is on its way (the editor while its code loads):
 * until it comes, a key typed with the keyboard nowhere waits for it. Answers
 * the call that ends this reason to wait; once none is left and no target took
 * the keys (see keyTargetCame), they go where the keyboard is.
 */
export function awaitKeyTarget(): () => void {
  return waitFor("everyKey");
}

/**
 * Says that the place the keyboard goes back to is shut for a while (a
 * dialog's fields while the action they set up runs): until the call it
 * answers, the text typed waits, and then goes in where the keyboard is. Other
 * keys act where they land.
 */
export function awaitKeyboardBack(): () => void {
  const holder = typeof document === "undefined" ? null : document.activeElement;
  textHolders.push(holder);
  const end = waitFor("text");
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    textHolders.splice(textHolders.indexOf(holder), 1);
    end();
  };
}

/** The awaited key target is up: the keys that waited for it go in where it now takes keys (the editor's caret). */
export function keyTargetCame(target: KeyTarget): void {
  if (awaitedKeys.length > 0) giveKeys(awaitedKeys.splice(0), { field: null, ...target.hold() });
}

/** Gives keys that were held back to `holder`, in order; what it has no use for goes to where the keyboard is, as an event. */
function giveKeys(keys: KeyboardEvent[], holder: Holder): void {
  for (const e of keys) {
    if (holder.take?.(e)) continue;
    if (holder.field?.isConnected && !holder.field.disabled && !holder.field.readOnly) typeInto(holder.field, e);
    else sendKey(document.activeElement ?? document.body, e);
  }
}

/**
 * Keys an input method works on arrive marked as composing (or as key 229):
 * their text comes through the composition where the focus is, so none is taken.
 */
const composing = (e: KeyboardEvent) => e.isComposing || e.keyCode === 229;

/** Whether the key, with its modifiers, types (a character, or Backspace or Delete): AltGr does, Ctrl and Alt do not. */
const typesText = (e: KeyboardEvent) => !e.ctrlKey && !e.metaKey && (!e.altKey || e.getModifierState("AltGraph"));

/** The character a key types; null for any other key (Enter, Tab, arrows, a shortcut). */
export function typedText(e: KeyboardEvent): string | null {
  return typesText(e) && [...e.key].length === 1 ? e.key : null;
}

/** The key as an event for `el`'s handlers, where its own press never went. */
function sendKey(el: Element, e: KeyboardEvent): void {
  const { key, code, location, repeat, ctrlKey, shiftKey, altKey, metaKey } = e;
  el.dispatchEvent(new KeyboardEvent("keydown", { key, code, location, repeat, ctrlKey, shiftKey, altKey, metaKey, bubbles: true, cancelable: true }));
}

function typeInto(field: TextField, e: KeyboardEvent): void {
  const value = field.value;
  const edit = typesText(e) ? keyEdit(value, field.selectionStart ?? value.length, field.selectionEnd ?? value.length, e.key) : null;
  if (!edit) return sendKey(field, e);
  if (edit.start === edit.end && edit.text === "") return;
  // Not through the value property: the page's controlled fields learn of the
  // change from the input event, as they do from typing.
  field.setRangeText(edit.text, edit.start, edit.end, "end");
  field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: edit.inputType, data: edit.text || null }));
}

/**
 * How long no key may come, with the page free to take one, before every key
 * made before a click is in: as long as the click took to reach the page (the
 * window hands keys over as slowly), within these bounds. A press the window
 * noted waits for its keys by count, and this only bounds it.
 */
export const KEYS_QUIET_MS = 100;
export const KEYS_QUIET_MOST_MS = 1500;
/** The longest a click waits for the keys made before it (a page busy all along). */
export const KEYS_WAIT_MOST_MS = 5000;

/** The waits for keys under way, each told of every key that reaches the page (late keys included) by its time. */
const keyWaits = new Set<(at: number) => void>();

/**
 * Waits until `over()` holds, or a key made after `at` comes (it comes after
 * every key made before; it is not taken in, its handlers run after the
 * resolution's), or no key came for a quiet while (`quiet`, see KEYS_QUIET_MS)
 * while the page was free to take one; `ranOut` is told of the last.
 */
function waitForKeys(at: number, quiet: number, over: () => boolean, ranOut: () => void): Promise<void> {
  return new Promise((resolve) => {
    const began = performance.now();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const done = () => {
      clearTimeout(timer);
      keyWaits.delete(heard);
      resolve();
    };
    const waitQuiet = () => {
      clearTimeout(timer);
      const from = performance.now();
      timer = setTimeout(() => {
        // Fired late, the timer found the page busy: a key may have waited in the window meanwhile.
        const now = performance.now();
        if (now - from > 1.5 * quiet && now - began < KEYS_WAIT_MOST_MS) return waitQuiet();
        if (!over()) ranOut();
        done();
      }, quiet);
    };
    const heard = (keyAt: number) => {
      if (keyAt > at) return done();
      waitQuiet();
      // Once the key's own handlers have run: it is then where it was typed.
      if (over()) setTimeout(done, 0);
    };
    if (over()) return resolve();
    keyWaits.add(heard);
    waitQuiet();
  });
}

/**
 * Resolves once the keys made before `at` (a click's time) have reached the
 * page, for a click the window noted nothing of: it guesses from their times
 * (see waitForKeys), waiting as long as the click took to come.
 */
export function keysMadeBefore(at: number): Promise<void> {
  const quiet = Math.min(KEYS_QUIET_MOST_MS, Math.max(KEYS_QUIET_MS, performance.now() - at));
  return waitForKeys(at, quiet, () => false, () => {});
}

/** The page's count of the keys it took: every key press, as the window counts the ones it hands over. */
let keysTaken = 0;

/**
 * The keys the page took less the keys the window handed over, as far as it
 * is known. They start apart by the keys typed before the page listened, and a
 * key one side sees and the other never does (one the engine makes up for an
 * input method, or a test driver's) moves them. Each note, and the window's
 * answer when the page asks after a pause in the keys, tells at least it (keys
 * made before may still be on their way); a wait that ran out with the page
 * free tells it exactly.
 */
let offset = 0;

/** A press of a mouse button as the window noted it, ahead of the press: where, and the keys it handed over before. */
export type PressNote = { x: number; y: number; button: number; keys: number };
export const PRESS_NOTE_EVENT = "window://press";

/** The notes of presses still to come, in the order they were made. */
const notes: PressNote[] = [];

/** What the page knows once the window says it has handed over `handed` keys while the page had taken `taken`. */
function learn(taken: number, handed: unknown): void {
  if (typeof handed === "number") offset = Math.max(offset, taken - handed);
}

/** A note of the window (the page hears it as the event PRESS_NOTE_EVENT): it arrives before its press. */
export function pressNoted(note: PressNote): void {
  learn(keysTaken, note.keys);
  notes.push(note);
  if (notes.length > KEPT) notes.shift();
}

/** The note of a press at (x, y) with `button`: the first noted there (one before it never became a press here). */
function noteOf(x: number, y: number, button: number): PressNote | null {
  const i = notes.findIndex((n) => n.button === button && Math.abs(n.x - x) < 2 && Math.abs(n.y - y) < 2);
  return i < 0 ? null : notes.splice(0, i + 1)[i];
}

/** A press of a mouse button the page took: when it was made, and what had the keys just before it. */
export type Press = Click<Holder> & {
  /** The window's note of it; null when it noted none (a press a test driver made). */
  note: PressNote | null;
  /** The count of keys taken (see `keysTaken`) at which every key made before it is in. */
  keys: number;
};

let lastPress: Press | null = null;

/** A press of a mouse button made at `at` (where the window may have noted it) taken, `from` holding the keys. */
export function takePress(at: number, x: number, y: number, button: number, from: Holder = { field: null }): Press {
  const note = noteOf(x, y, button);
  lastPress = { at, from, note, keys: note ? note.keys + offset : keysTaken };
  return lastPress;
}

/** The press of the mouse that ended in this click; null for a click by the keyboard (or a script). */
export function pressOf(e: MouseEvent): Press | null {
  return e.detail > 0 && lastPress && lastPress.at <= e.timeStamp ? lastPress : null;
}

/** What a key target held at the press (see KeyTarget), for a click that acts on it once its keys are in. */
export function heldAt(press: Press | null): unknown {
  return press?.from.place;
}

/**
 * Resolves once every key made before the press has reached the page, and so
 * is where it was typed: the window hands them over one at a time, after the
 * click when the page was busy. With the window's note, when the page has
 * taken that many keys; the wait is bounded, for a key that never comes.
 */
export function keysBefore(press: Press | null): Promise<void> {
  if (!press) return Promise.resolve();
  const { note, keys } = press;
  if (!note) return keysMadeBefore(press.at);
  return waitForKeys(press.at, KEYS_QUIET_MOST_MS, () => keysTaken >= keys, () => {
    // The page was free and the keys did not come: the window counted keys the page will never get.
    offset = Math.min(offset, keysTaken - note.keys);
  });
}

/** Asks the window how many keys it has handed over. */
let askHanded: (() => Promise<number>) | null = null;

/** Sets how the page asks the window how many keys it has handed over. */
export function askHandedWith(ask: () => Promise<number>): void {
  askHanded = ask;
}
/** A pause in the keys this long, and the page asks the window (see `offset`): keys only the page took are then known before the next click. */
export const KEYS_ASK_AFTER_MS = 250;
let askTimer: ReturnType<typeof setTimeout> | undefined;

function askWhenQuiet(): void {
  if (!askHanded) return;
  clearTimeout(askTimer);
  askTimer = setTimeout(() => {
    const taken = keysTaken;
    askHanded?.().then((handed) => learn(taken, handed), () => {});
  }, KEYS_ASK_AFTER_MS);
}

/**
 * Keys the window handed over after a press the page has yet to take: each
 * waits for the click of that press (`after`), in the order they came.
 */
const early: { e: KeyboardEvent; after: PressNote }[] = [];
/** Whether a press the page took is still down: keys typed after it wait for its click. */
let pressDown = false;
let earlyTimer: ReturnType<typeof setTimeout> | undefined;

/** The last press still to reach the page that the window noted before it handed over the key taken last. */
function pressAheadOfKey(): PressNote | null {
  for (let i = notes.length - 1; i >= 0; i--) if (keysTaken > notes[i].keys + offset) return notes[i];
  return null;
}

/** Holds the key just taken when a press made before it is still to come, or keys held before it still wait. */
function holdEarly(e: KeyboardEvent): boolean {
  const after = pressAheadOfKey() ?? early.at(-1)?.after;
  if (!after) return false;
  early.push({ e, after });
  if (early.length === 1) giveUpOnPressesLater();
  return true;
}

/**
 * Bounds the wait of the held keys, for a press that never reaches the page:
 * once the page was free a while without it, it is passed over (as in waitForKeys).
 */
function giveUpOnPressesLater(): void {
  const began = performance.now();
  const wait = () => {
    const from = performance.now();
    earlyTimer = setTimeout(() => {
      const now = performance.now();
      if (now - from > 1.5 * KEYS_QUIET_MOST_MS && now - began < KEYS_WAIT_MOST_MS) return wait();
      const last = notes.indexOf(early.at(-1)!.after);
      notes.splice(0, last + 1);
      pressDown = false;
      giveEarlyKeys();
    }, KEYS_QUIET_MOST_MS);
  };
  wait();
}

/** Hands the held keys whose click the page has taken to where the keyboard is now, in order. */
function giveEarlyKeys(): void {
  if (pressDown) return;
  const given: KeyboardEvent[] = [];
  while (early.length > 0 && !notes.includes(early[0].after)) given.push(early.shift()!.e);
  if (given.length > 0) giveKeys(given, holderOf(document.activeElement));
  if (early.length === 0) clearTimeout(earlyTimer);
}

/** Tells the waits for keys of a key made at `at` that the page took. */
export function keyTaken(at: number): void {
  keysTaken++;
  for (const heard of [...keyWaits]) heard(at);
  askWhenQuiet();
}

/** Installs the listeners once, before anything else listens to keys; `handed` asks the window how many keys it handed over. */
export function keepLateKeysInPlace(handed: () => Promise<number>): void {
  askHandedWith(handed);
  const clicks: Click<Holder>[] = [];
  // The keys whose press was taken: their release is theirs too.
  const taken = new Set<string>();
  window.addEventListener(
    "pointerdown",
    (e) => {
      if (!e.isTrusted) return;
      pressDown = true;
      clicks.push(takePress(e.timeStamp, e.clientX, e.clientY, e.button, holderOf(document.activeElement)));
      if (clicks.length > KEPT) clicks.shift();
    },
    { capture: true },
  );
  // Keys typed after a click go where its press and click put the keyboard: once their handlers have run.
  const released = (e: PointerEvent) => {
    if (!e.isTrusted || e.buttons !== 0) return;
    pressDown = false;
    if (early.length > 0) setTimeout(giveEarlyKeys, 0);
  };
  window.addEventListener("pointerup", released, { capture: true });
  window.addEventListener("pointercancel", released, { capture: true });
  window.addEventListener(
    "keydown",
    (e) => {
      if (!e.isTrusted) return;
      keyTaken(e.timeStamp);
      const key = e.code || e.key;
      if (!composing(e) && holdEarly(e)) {
        e.preventDefault();
        e.stopImmediatePropagation();
        taken.add(key);
        return;
      }
      const holder = composing(e) ? null : (focusWhenTyped(clicks, e.timeStamp) ?? awaitingHolder(document.activeElement));
      const { field, take } = holder ?? { field: null };
      const late = take ? take(e) : field !== null && field !== document.activeElement;
      if (!late) {
        // A press not taken: its release goes where it goes.
        if (taken.size > 0) taken.delete(key);
        return;
      }
      e.preventDefault();
      e.stopImmediatePropagation();
      taken.add(key);
      // A field gone or shut since (a name field that its blur committed) takes nothing, and nor does any other.
      if (!take && field!.isConnected && !field!.disabled && !field!.readOnly) typeInto(field!, e);
    },
    { capture: true },
  );
  window.addEventListener(
    "keyup",
    (e) => {
      if (taken.size > 0 && taken.delete(e.code || e.key)) e.stopImmediatePropagation();
    },
    { capture: true },
  );
}
