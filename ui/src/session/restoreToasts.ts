// The two warnings after a restore: tabs that could not be reopened, and tabs
// whose files have gone from disk.
import type { ToastSpec } from "../lib/toasts";

export function restoreToasts(dropped: string[], detached: string[]): ToastSpec[] {
  const toasts: ToastSpec[] = [];
  if (dropped.length > 0) {
    toasts.push({
      kind: "warning",
      title: dropped.length === 1 ? `Couldn't reopen ${dropped[0]}` : `Couldn't reopen ${dropped.length} tabs`,
      description: dropped.join(", "),
    });
  }
  if (detached.length > 0) {
    toasts.push({
      kind: "warning",
      title:
        detached.length === 1
          ? `${detached[0]} is no longer on disk`
          : `${detached.length} files are no longer on disk`,
      description: "Their contents were kept as unsaved changes.",
    });
  }
  return toasts;
}
