// Where the keyboard goes once a dialog, a menu or a toolbar action that took
// it is done: back where it was before, which is most often the shown editor
// at its caret. A click on a button moves the keyboard to the button on the
// way (keys typed next would go nowhere), so the place before the press
// counts, not the button; a control reached by the keyboard is where it was.
// Keys typed into the editor go back to the editor of the tab shown by then.
import { useRef } from "react";
import { keyboardNowhere } from "../lib/keyboard";
import { awaitKeyboardBack } from "../lib/lateKeys";
import { currentEditor, focusShownEditor } from "./editorHandle";

/** The last press of a pointer: what it was on, and what had the keyboard just before it. */
let press: { at: number; target: Node; before: Element | null } | null = null;

/** Installs the listeners once, after the late keys' (a key typed before a press but handed over after it is no key after it). */
export function keepKeyboardOrigin(): void {
  window.addEventListener(
    "pointerdown",
    (e) => {
      if (e.target instanceof Node) press = { at: e.timeStamp, target: e.target, before: document.activeElement };
    },
    { capture: true },
  );
  window.addEventListener(
    "keydown",
    (e) => {
      // A key pressed after the press works where the keyboard now is: that is where it was when a dialog opens.
      if (press && e.timeStamp > press.at) press = null;
      // Given back before the key is handled, the key goes there (its text, which follows its press).
      if (closing.size > 0 && keyboardNowhere(document.activeElement)) giveBackClosed();
    },
    { capture: true },
  );
}

const TEXT_INPUTS = new Set(["text", "search", "url", "tel", "password", "email", "number"]);

/** A place the person types in, which a click puts the keyboard in on purpose. */
function typingPlace(el: Element): boolean {
  if (el instanceof HTMLInputElement) return TEXT_INPUTS.has(el.type);
  return el instanceof HTMLTextAreaElement || (el instanceof HTMLElement && el.isContentEditable);
}


const shut = (el: Element): boolean => !el.isConnected || (el as HTMLButtonElement).disabled === true;

/** Where the keyboard came from: where it is, or where it was before the press that moved it to a control. */
function origin(): Element | null {
  const active = document.activeElement;
  if (active && !keyboardNowhere(active) && typingPlace(active)) return active;
  if (press && (keyboardNowhere(active) || active!.contains(press.target))) return press.before;
  return active;
}

/** Whether the element is in the editor (its text area, or any part of it). */
function inEditor(el: Element): boolean {
  return currentEditor()?.getDomNode()?.contains(el) === true || el.closest(".monaco-editor") !== null;
}

function focusAt(place: Element | null): void {
  if (!place || keyboardNowhere(place) || shut(place) || inEditor(place)) {
    // The editor at its caret: the one of the tab shown now, when there is a tab.
    if (currentEditor()) focusShownEditor();
    return;
  }
  (place as HTMLElement).focus();
}

export type Handoff = {
  /**
   * Gives the keyboard back where it came from, unless the person has put it
   * somewhere meanwhile: only while it is nowhere, on something shut, or still
   * on what held it when it was taken.
   */
  giveBack(): void;
};

/** Nothing to give back where there is no page (the page's logic tested on its own). */
const NO_PAGE: Handoff = { giveBack() {} };

/** Notes where the keyboard came from, as something (a dialog, a native dialog, an action) takes it. */
export function takeKeyboard(): Handoff {
  if (typeof document === "undefined") return NO_PAGE;
  const from = origin();
  const holder = document.activeElement;
  return {
    giveBack() {
      const active = document.activeElement;
      if (keyboardNowhere(active) || active === holder || shut(active!)) focusAt(from);
    },
  };
}

/**
 * As takeKeyboard, for an action that shuts the place the keyboard came from
 * while it runs (an export shuts its dialog's fields): the text typed meanwhile
 * waits, wherever the keyboard is on the way, and goes in where it is given back.
 */
export function holdKeyboard(): Handoff {
  const handoff = takeKeyboard();
  const release = awaitKeyboardBack();
  return {
    giveBack() {
      handoff.giveBack();
      release();
    },
  };
}

/**
 * The hand-offs of dialogs and menus that are open, or gone but not yet told
 * so: the library tells a content it closed a moment after it goes, and a key
 * typed meanwhile found the keyboard nowhere and was lost.
 */
const closing = new Set<{ handoff: Handoff; content: Element }>();

function giveBackClosed(): void {
  for (const entry of [...closing]) {
    if (entry.content.isConnected) continue;
    closing.delete(entry);
    entry.handoff.giveBack();
  }
}

/**
 * The hand-off of a dialog's or menu's content: given back as the content is
 * told it closed, or sooner, when a key comes once it is gone.
 */
export function untilClosed(handoff: Handoff, content: Element): Handoff {
  const entry = { handoff, content };
  closing.add(entry);
  return {
    giveBack() {
      if (closing.delete(entry)) handoff.giveBack();
    },
  };
}

/**
 * For a dialog's content: as it opens, it notes where the keyboard came from;
 * as it closes, it gives it back there instead of to the button that opened it.
 */
export function useKeyboardReturn(): { onOpenAutoFocus: (e: Event) => void; onCloseAutoFocus: (e: Event) => void } {
  const handoff = useRef<Handoff | null>(null);
  return {
    // Told on the content itself.
    onOpenAutoFocus: (e) => {
      handoff.current = untilClosed(takeKeyboard(), e.currentTarget as Element);
    },
    onCloseAutoFocus: (e) => {
      if (!handoff.current) return;
      e.preventDefault();
      handoff.current.giveBack();
      handoff.current = null;
    },
  };
}
