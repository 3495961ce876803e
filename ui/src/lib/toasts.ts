// Messages to the user: toasts of three kinds, each with a title, an optional
// description and at most one action button. A sticky one stays, with a close
// button, until the person dismisses it.
import { toast } from "sonner";

export type ToastKind = "success" | "warning" | "error";
export type ToastSpec = {
  kind: ToastKind;
  title: string;
  /** Its line breaks show as lines. */
  description?: string;
  action?: { label: string; onClick: () => void };
  sticky?: boolean;
};

export function notify({ kind, title, description, action, sticky }: ToastSpec): void {
  toast[kind](title, {
    description,
    action,
    classNames: { description: "whitespace-pre-line" },
    ...(sticky ? { duration: Infinity, closeButton: true } : {}),
  });
}
