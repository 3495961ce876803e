// The warning after the shell loaded the page again because the page before
// it stopped. The shell tells that once, so the page asks at once when it
// starts and shows the answer after the first render.
import { appWindow } from "../bridge";
import { warn, WARN } from "../lib/consoleWarnings";
import type { ToastSpec } from "../lib/toasts";

const CAUSES = new Map([
  ["crashed", "Its process crashed."],
  ["out-of-memory", "Its process ran out of memory."],
  ["ended", "Its process was ended."],
]);

export function reloadToast(notice: { cause: string } | null): ToastSpec | null {
  if (!notice) return null;
  const why = CAUSES.get(notice.cause);
  return {
    kind: "warning",
    title: "The page stopped and was reloaded",
    description: `${why ? `${why} ` : ""}The tabs were restored from their last automatic save.`,
  };
}

export async function takeReloadToast(): Promise<ToastSpec | null> {
  try {
    return reloadToast(await appWindow.takeReloadNotice());
  } catch (e) {
    warn(WARN.reloadNotice, e);
    return null;
  }
}
