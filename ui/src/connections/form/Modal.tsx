// The frame of the page's dialogs: a modal with a title and description, a
// body that scrolls when the window is short, and an optional footer. A click
// outside does not close it: a click that falls just beside a button would
// otherwise throw away what the person typed. Escape and the close button do.
// Closed, it gives the keyboard back where it was before it opened (the editor,
// most often), not to the button that opened it.
import { X } from "lucide-react";
import { Dialog } from "radix-ui";
import type { ReactNode } from "react";
import { useKeyboardReturn } from "../../editor/keyboardReturn";

export function Modal(props: {
  title: string;
  description: string;
  open: boolean;
  /** Called when the person closes the dialog; omit while it may not close. */
  onClose?: () => void;
  wide?: boolean;
  /** Stays in view under the body, however long the body is. */
  footer?: ReactNode;
  /** Lets a click outside close it too: for a dialog that holds nothing typed any more. */
  closeOnOutsideClick?: boolean;
  /**
   * For a dialog whose body changes (steps, pages, a description that wraps
   * to more lines): its height in pixels for its whole life, or the window's
   * room when that is less, so its buttons never move; the body fills it and
   * scrolls inside.
   */
  height?: number;
  children: ReactNode;
}) {
  const fixed = props.height !== undefined;
  const keyboard = useKeyboardReturn();
  return (
    <Dialog.Root open={props.open} onOpenChange={(open) => !open && props.onClose?.()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50" />
        {/* Anchored by its top edge, not centred: a dialog that grows while
            the person types grows downwards, and the fields stay put. */}
        <Dialog.Content
          {...keyboard}
          onInteractOutside={(e) => !props.closeOnOutsideClick && e.preventDefault()}
          className={`fixed top-[6vh] left-1/2 z-50 flex max-h-[88vh] -translate-x-1/2 flex-col gap-3 rounded-lg border border-line bg-panel p-4 text-xs text-fg shadow-xl ${props.wide ? "w-[720px]" : "w-[480px]"}`}
          style={fixed ? { height: `min(${props.height}px, 88vh)` } : undefined}
        >
          <div className="flex shrink-0 items-start justify-between gap-2">
            <div className="flex flex-col gap-1">
              <Dialog.Title className="text-sm font-semibold">{props.title}</Dialog.Title>
              <Dialog.Description className="text-muted">{props.description}</Dialog.Description>
            </div>
            <Dialog.Close asChild disabled={!props.onClose}>
              <button type="button" aria-label="Close" className="rounded p-1 text-muted hover:bg-raised disabled:opacity-40">
                <X className="size-3.5" />
              </button>
            </Dialog.Close>
          </div>
          <div className={`-mx-4 flex min-h-0 flex-col gap-3 overflow-auto px-4 ${fixed ? "flex-1" : ""}`}>{props.children}</div>
          {props.footer && <div className="shrink-0">{props.footer}</div>}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export const BUTTON = "rounded border border-line px-3 py-1 text-xs hover:bg-raised disabled:opacity-40";
// As tall as BUTTON (an edge that does not show), so a row holds one height whichever of the two it has.
export const PRIMARY = "rounded border border-transparent bg-accent px-3 py-1 text-xs text-bg hover:opacity-90 disabled:opacity-40";
