// Messages to the user: toasts of three kinds, each with a title, an optional
// description and at most one action button.
import { toast } from "sonner";

export type ToastKind = "success" | "warning" | "error";
export type ToastSpec = {
  kind: ToastKind;
  title: string;
  /** Its line breaks show as lines. */
  description?: string;
  action?: { label: string; onClick: () => void };
};

export function notify({ kind, title, description, action }: ToastSpec): void {
  toast[kind](title, { description, action, classNames: { description: "whitespace-pre-line" } });
}
