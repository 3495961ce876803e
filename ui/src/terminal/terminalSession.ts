// The emulator's link to the back end's shell: the shell's output bytes go
// into the emulator, what the emulator produces from the keyboard goes to the
// shell, and the size follows the view. No DOM here beyond the emulator.
import type { Terminal } from "@xterm/xterm";
import { errorText } from "../bridge/errorText";

export const OUTPUT_EVENT = "terminal://output";
export const EXIT_EVENT = "terminal://exit";
export const EXITED_LINE = "\r\n\x1b[90m[process exited]\x1b[0m";
export const START_FAILED = "Failed to start terminal: ";

/** What the terminal needs of the back end; the real one is in TerminalPanel. */
export type TerminalBackEnd = {
  /** Resolves, with the unsubscribe, once the listener is registered. */
  listen(name: string, cb: (payload: unknown) => void): Promise<() => void>;
  spawn(cols: number, rows: number): Promise<unknown>;
  write(data: string): Promise<unknown>;
  resize(cols: number, rows: number): Promise<unknown>;
  /** The clipboard's text; null or "" when it holds none. */
  clipboardText(): Promise<string | null>;
};

/** The bytes of one output payload (standard base64); none for anything else. */
export function base64ToBytes(payload: unknown): Uint8Array {
  if (typeof payload !== "string") return new Uint8Array();
  let binary: string;
  try {
    binary = atob(payload);
  } catch {
    return new Uint8Array();
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const ignore = () => {};

/** Ctrl+V, or Cmd+V, with no other modifier. */
export function isPasteKey(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "v";
}

/**
 * Subscribes to both events, then starts (or joins) the shell at the
 * emulator's size; returns what ends the link. The bytes are written as bytes,
 * so a character split over two payloads shows once.
 */
export function connectTerminal(term: Terminal, backEnd: TerminalBackEnd): () => void {
  let disposed = false;
  let unlistens: (() => void)[] = [];
  const input = term.onData((data) => void backEnd.write(data).catch(ignore));

  // The page's reads of the clipboard are gated by the web view: the shell
  // reads it. Pasting through the emulator brackets the text when the shell
  // asks for it, so a multi-line paste does not run line by line.
  term.attachCustomKeyEventHandler((e) => {
    if (!isPasteKey(e)) return true;
    if (e.type === "keydown") {
      e.preventDefault();
      backEnd
        .clipboardText()
        .then((text) => {
          if (text && !disposed) term.paste(text);
        })
        .catch(ignore);
    }
    return false;
  });

  const fail = (e: unknown) => {
    if (!disposed) term.write(`\x1b[31m${START_FAILED}${errorText(e)}\x1b[0m`);
  };
  Promise.all([
    backEnd.listen(OUTPUT_EVENT, (payload) => term.write(base64ToBytes(payload))),
    backEnd.listen(EXIT_EVENT, () => term.write(EXITED_LINE)),
  ])
    .then((registered) => {
      if (disposed) return registered.forEach((un) => un());
      unlistens = registered;
      return backEnd.spawn(term.cols, term.rows).catch(fail);
    })
    .catch(fail);

  return () => {
    disposed = true;
    input.dispose();
    unlistens.forEach((un) => un());
    unlistens = [];
  };
}

/** The part of the fit add-on the size logic uses. */
export type Fitter = { proposeDimensions(): { cols: number; rows: number } | undefined; fit(): void };

/**
 * Fits the emulator to its view and tells the shell the new size. While the
 * view proposes no size (hidden, or not laid out), nothing is sent.
 */
export function fitAndResize(term: Terminal, fitter: Fitter, backEnd: Pick<TerminalBackEnd, "resize">): void {
  const proposed = fitter.proposeDimensions();
  if (!proposed || !(proposed.cols >= 1) || !(proposed.rows >= 1)) return;
  fitter.fit();
  void backEnd.resize(term.cols, term.rows).catch(ignore);
}
