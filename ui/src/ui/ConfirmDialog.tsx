// The question asked before a change that cannot be taken back: a title, what
// it does, and the buttons: Cancel (focused first; Escape answers it too), a
// further choice when there is one, and the confirming one. Only a button
// other than Cancel runs anything.
import { AlertDialog } from "radix-ui";
import { BUTTON, PRIMARY } from "../connections/form/Modal";
import { useKeyboardReturn } from "../editor/keyboardReturn";

export function ConfirmDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description: string;
  confirm: string;
  onConfirm: () => void;
  /** A choice between Cancel and the confirming button. */
  other?: { label: string; onSelect: () => void };
  /** Where the keyboard goes once the question is answered; by default back to where it was before it was asked. */
  returnFocus?: () => void;
}) {
  const { returnFocus } = props;
  const keyboard = useKeyboardReturn();
  return (
    <AlertDialog.Root open={props.open} onOpenChange={props.onOpenChange}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-[60] bg-black/40" />
        <AlertDialog.Content
          onOpenAutoFocus={keyboard.onOpenAutoFocus}
          onCloseAutoFocus={
            returnFocus
              ? (e) => {
                  e.preventDefault();
                  returnFocus();
                }
              : keyboard.onCloseAutoFocus
          }
          className="fixed top-1/2 left-1/2 z-[70] flex w-[420px] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg border border-line bg-panel p-4 text-xs text-fg shadow-xl">
          <AlertDialog.Title className="text-sm font-semibold">{props.title}</AlertDialog.Title>
          <AlertDialog.Description className="text-muted">{props.description}</AlertDialog.Description>
          <div className="flex justify-end gap-2">
            <AlertDialog.Cancel className={BUTTON}>Cancel</AlertDialog.Cancel>
            {props.other && (
              <AlertDialog.Action className={BUTTON} onClick={props.other.onSelect}>
                {props.other.label}
              </AlertDialog.Action>
            )}
            <AlertDialog.Action className={PRIMARY} onClick={props.onConfirm}>
              {props.confirm}
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
