// What this start of the program has to tell the person, beside its lines on
// standard error (which nobody sees after a start from a desktop menu): that it
// runs without the data folder's lock, and that passwords stay in
// connections.json in the clear for want of a keyring. The back end answers
// once it has checked the keyring; the warnings stay until dismissed.
import { invoke } from "../bridge";
import { warn, WARN } from "../lib/consoleWarnings";
import type { ToastSpec } from "../lib/toasts";

export type StartNotice = { kind: string; detail: string };

/** The back end's line as the opening of a sentence. */
const sentence = (line: string) => line.charAt(0).toUpperCase() + line.slice(1);

const WORDS: Record<string, (detail: string) => Omit<ToastSpec, "kind">> = {
  noLock: (detail) => ({
    title: "Running without the data folder's lock",
    description: `${sentence(detail)}.\nStart no second copy while this one runs: it would save over this window's tabs.`,
  }),
  secretsInFile: (detail) => ({
    title: "Passwords are kept in connections.json in the clear",
    description:
      `${sentence(detail)}, so passwords and sign-in tokens stay in connections.json, readable only by your user. ` +
      "They move to the keyring at a later start that has one.",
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
