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
  hold(): (e: KeyboardEvent) => boolean;
};

const targets = new Set<KeyTarget>();

/** Registers a key target; answers the call that removes it. */
export function addKeyTarget(target: KeyTarget): () => void {
  targets.add(target);
  return () => targets.delete(target);
}

/** What had the keys just before a click: a text field, or a key target's held place. */
type Holder = { field: TextField | null; take?: (e: KeyboardEvent) => boolean };

function holderOf(el: Element | null): Holder {
  for (const target of targets) if (el && target.owns(el)) return { field: null, take: target.hold() };
  return { field: textField(el) };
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

function typeInto(field: TextField, e: KeyboardEvent): void {
  const value = field.value;
  const edit = typesText(e) ? keyEdit(value, field.selectionStart ?? value.length, field.selectionEnd ?? value.length, e.key) : null;
  if (!edit) {
    const { key, code, location, repeat, ctrlKey, shiftKey, altKey, metaKey } = e;
    field.dispatchEvent(new KeyboardEvent("keydown", { key, code, location, repeat, ctrlKey, shiftKey, altKey, metaKey, bubbles: true, cancelable: true }));
    return;
  }
  if (edit.start === edit.end && edit.text === "") return;
  // Not through the value property: the page's controlled fields learn of the
  // change from the input event, as they do from typing.
  field.setRangeText(edit.text, edit.start, edit.end, "end");
  field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: edit.inputType, data: edit.text || null }));
}

/**
 * How long no key may come, with the page free to take one, before every key
 * made before a click is in: as long as the click took to reach the page (the
 * window hands keys over as slowly), within these bounds.
 */
export const KEYS_QUIET_MS = 100;
export const KEYS_QUIET_MOST_MS = 1500;
/** The longest a click waits for the keys made before it (a page busy all along). */
export const KEYS_WAIT_MOST_MS = 5000;

/** The waits for keys under way, each told of every key that reaches the page (late keys included) by its time. */
const keyWaits = new Set<(at: number) => void>();

/**
 * Resolves once the keys made before `at` (a click's time) have reached the
 * page, and so are where they were typed: the window hands them over one at a
 * time, after the click when the page was busy. It resolves as the first key
 * made after `at` comes (it comes after them; it is not taken in, its
 * handlers run after the resolution's), or once no key came for a quiet
 * while (see KEYS_QUIET_MS) while the page was free to take one.
 */
export function keysMadeBefore(at: number): Promise<void> {
  return new Promise((resolve) => {
    const began = performance.now();
    const quiet = Math.min(KEYS_QUIET_MOST_MS, Math.max(KEYS_QUIET_MS, began - at));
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
        if (now - from > 1.5 * quiet && now - began < KEYS_WAIT_MOST_MS) waitQuiet();
        else done();
      }, quiet);
    };
    const heard = (keyAt: number) => (keyAt > at ? done() : waitQuiet());
    keyWaits.add(heard);
    waitQuiet();
  });
}

/** Tells the waits for keys of a key made at `at` that reached the page. */
export function keyReached(at: number): void {
  for (const heard of [...keyWaits]) heard(at);
}

/** Installs the listeners once, before anything else listens to keys. */
export function keepLateKeysInPlace(): void {
  const clicks: Click<Holder>[] = [];
  // The keys whose press was taken: their release is theirs too.
  const taken = new Set<string>();
  window.addEventListener(
    "pointerdown",
    (e) => {
      if (!e.isTrusted) return;
      clicks.push({ at: e.timeStamp, from: holderOf(document.activeElement) });
      if (clicks.length > KEPT) clicks.shift();
    },
    { capture: true },
  );
  window.addEventListener(
    "keydown",
    (e) => {
      if (!e.isTrusted) return;
      if (keyWaits.size > 0) keyReached(e.timeStamp);
      const key = e.code || e.key;
      const holder = composing(e) ? null : focusWhenTyped(clicks, e.timeStamp);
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
