// Keys typed into the terminal that reach the page after a later click (see
// lib/lateKeys) go to the shell all the same, as the emulator would have sent
// them: a character as it is, any other key through the emulator's own key
// handling (Enter, Backspace, arrows, Ctrl+C, its paste key).
import type { Terminal } from "@xterm/xterm";
import { addKeyTarget, typedText } from "../lib/lateKeys";

/** Sends what the emulator sends for the key, whatever has the focus now. */
export function sendKey(term: Terminal, e: KeyboardEvent): void {
  const text = typedText(e);
  if (text !== null) {
    term.input(text);
    return;
  }
  const { key, code, location, repeat, ctrlKey, shiftKey, altKey, metaKey } = e;
  const copy = new KeyboardEvent("keydown", { key, code, location, repeat, ctrlKey, shiftKey, altKey, metaKey, cancelable: true });
  // The emulator reads the key's number, which a made event cannot be given otherwise.
  Object.defineProperty(copy, "keyCode", { value: e.keyCode });
  term.textarea?.dispatchEvent(copy);
}

/** Registers the emulator as a key target; answers the call that stops it (as the emulator goes). */
export function takeLateKeys(term: Terminal): () => void {
  let open = true;
  const stop = addKeyTarget({
    owns: (el) => el === term.textarea,
    hold: () => ({
      take: (e) => {
        if (open) sendKey(term, e);
        return true;
      },
    }),
  });
  return () => {
    open = false;
    stop();
  };
}
