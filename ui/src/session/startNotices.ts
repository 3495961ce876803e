// What this start of the program has to tell the person, beside its lines on
// standard error (which nobody sees after a start from a desktop menu): that it
// runs without the data folder's lock, and that passwords stay in
// connections.json in the clear, and why (no keyring, a file that cannot be
// written or does not read, connections sharing an id). The back end answers
// once it has checked the keyring; the warnings stay until dismissed.
import { invoke } from "../bridge";
import { warn, WARN } from "../lib/consoleWarnings";
import type { ToastSpec } from "../lib/toasts";

export type StartNotice = { kind: string; detail: string };

/** The back end's line as the opening of a sentence. */
const sentence = (line: string) => line.charAt(0).toUpperCase() + line.slice(1);

const IN_CLEAR = "Passwords are kept in connections.json in the clear";
/** The back end's reason, then what stays where, and when it moves. */
const staying = (detail: string, moves: string) =>
  `${sentence(detail)}, so passwords and sign-in tokens stay in connections.json, readable only by your user. ${moves}`;

const WORDS: Record<string, (detail: string) => Omit<ToastSpec, "kind">> = {
  noLock: (detail) => ({
    title: "Running without the data folder's lock",
    description: `${sentence(detail)}.\nStart no second copy while this one runs: it would save over this window's tabs.`,
  }),
  secretsInFile: (detail) => ({
    title: IN_CLEAR,
    description: staying(detail, "They move to the keyring at a later start that has one."),
  }),
  secretsNotWritten: (detail) => ({
    title: IN_CLEAR,
    description: staying(detail, "They move to the keyring at a later start that can write it."),
  }),
  // The detail names the connections and says whose stay.
  secretsSharedId: (detail) => ({
    title: IN_CLEAR,
    description:
      `${sentence(detail)}, readable only by your user. ` +
      "They move to the keyring once each connection has an id of its own.",
  }),
  // What the file holds is not known: said as such.
  secretsUnread: (detail) => ({
    title: "Passwords may be kept in connections.json in the clear",
    description:
      `${sentence(detail)}, so passwords and sign-in tokens it holds in the clear, if any, were not moved ` +
      "to the keyring. They move at a later start that reads it.",
  }),
};

export function startToasts(notices: StartNotice[] | null): ToastSpec[] {
  const toasts: ToastSpec[] = [];
  for (const { kind, detail } of notices ?? []) {
    const words = WORDS[kind];
    if (words) toasts.push({ kind: "warning", sticky: true, ...words(detail) });
  }
  return toasts;
}

export async function takeStartToasts(): Promise<ToastSpec[]> {
  try {
    return startToasts(await invoke("start_notices"));
  } catch (e) {
    warn(WARN.startNotices, e);
    return [];
  }
}
