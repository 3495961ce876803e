// The warnings after a restore: tabs that could not be reopened, tabs whose
// files have gone from disk or were not read, and a session file that did not
// read (its tabs recovered from their buffers).
import type { ToastSpec } from "../lib/toasts";

export type RestoreReport = {
  dropped: string[];
  detached: string[];
  /** Tabs whose files were not read, each with the reason. */
  unread: { title: string; reason: string }[];
  /** The tabs recovered from their buffers: the session file did not read. */
  recovered: number;
};

export const NOTHING_RESTORED: RestoreReport = { dropped: [], detached: [], unread: [], recovered: 0 };

export function restoreToasts({ dropped, detached, unread, recovered }: RestoreReport): ToastSpec[] {
  const toasts: ToastSpec[] = [];
  if (recovered > 0) {
    toasts.push({
      kind: "warning",
      title: "The last session could not be read",
      description:
        recovered === 1
          ? "Its tab's text was brought back as unsaved changes."
          : `The text of its ${recovered} tabs was brought back as unsaved changes.`,
    });
  }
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
  if (unread.length > 0) {
    toasts.push({
      kind: "warning",
      title: unread.length === 1 ? `${unread[0].title} was not read` : `${unread.length} files were not read`,
      description: [...new Set(unread.map((u) => u.reason))].join(" "),
    });
  }
  return toasts;
}
