// Keys that reach the page after a click made later than they were. The window
// queues keys and mouse events apart and hands the page the next key only once
// the page has taken the one before: while the page is busy, a click goes ahead
// of keys typed before it, and those keys reach the field the click focused
// ("Demo ADB" became "Demo AD" and the next field "Bhttp://…"). Every event
// carries the time it was made, so a key older than a click that came before it
// belongs where the focus was before that click: a text field gets the key's
// text there (or its deletion), any other key goes to that field as an event
// for its handlers, and the element the click focused sees nothing of it.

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

/** The text field a trusted key was typed in, when a later click has moved the focus away from it. */
function lateKeyField(clicks: readonly Click<Element | null>[], e: KeyboardEvent): TextField | null {
  if (!e.isTrusted || e.isComposing) return null;
  const field = textField(focusWhenTyped(clicks, e.timeStamp));
  return field && field !== document.activeElement ? field : null;
}

function typeInto(field: TextField, e: KeyboardEvent): void {
  const typesText = !e.ctrlKey && !e.metaKey && (!e.altKey || e.getModifierState("AltGraph"));
  const value = field.value;
  const edit = typesText ? keyEdit(value, field.selectionStart ?? value.length, field.selectionEnd ?? value.length, e.key) : null;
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

/** Installs the listeners once, before anything else listens to keys. */
export function keepLateKeysInPlace(): void {
  const clicks: Click<Element | null>[] = [];
  window.addEventListener(
    "pointerdown",
    (e) => {
      if (!e.isTrusted) return;
      clicks.push({ at: e.timeStamp, from: document.activeElement });
      if (clicks.length > KEPT) clicks.shift();
    },
    { capture: true },
  );
  window.addEventListener(
    "keydown",
    (e) => {
      const field = lateKeyField(clicks, e);
      if (!field) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      // A field gone or shut since (a name field that its blur committed) takes nothing, and nor does any other.
      if (field.isConnected && !field.disabled && !field.readOnly) typeInto(field, e);
    },
    { capture: true },
  );
  window.addEventListener(
    "keyup",
    (e) => {
      if (lateKeyField(clicks, e)) e.stopImmediatePropagation();
    },
    { capture: true },
  );
}
