// The name field shown in place in the tree for New File, New Folder and
// Rename. Enter or leaving the field commits once; Escape cancels.
import { useEffect, useRef } from "react";
import { renameSelection } from "./names";

type Props = {
  initial: string;
  placeholder?: string;
  /** Select the part before the extension (renaming). */
  selectStem: boolean;
  onCommit: (typed: string) => void;
  onCancel: () => void;
};

export function NameField({ initial, placeholder, selectStem, onCommit, onCancel }: Props) {
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    // The field mounts while the menu that opened it is still open, and the
    // menu keeps the focus inside itself until it closes at the end of the
    // same event. Focusing now would be undone, and the blur would finish the
    // field before anything was typed; so take the focus once the menu is gone.
    const later = setTimeout(() => {
      const f = field.current;
      if (!f) return;
      f.focus();
      if (selectStem) f.setSelectionRange(...renameSelection(initial));
    }, 0);
    return () => clearTimeout(later);
  }, []);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(field.current?.value ?? "");
    else onCancel();
  };
  return (
    <input
      ref={field}
      defaultValue={initial}
      placeholder={placeholder}
      aria-label={placeholder ?? "New name"}
      spellCheck={false}
      className="h-[18px] min-w-0 flex-1 rounded-sm border border-accent bg-field px-1 text-xs text-fg outline-none"
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish(true);
        else if (e.key === "Escape") finish(false);
      }}
      // Only leaving the field commits: when the window loses the focus, the field keeps it.
      onBlur={() => document.hasFocus() && finish(true)}
      onClick={(e) => e.stopPropagation()}
    />
  );
}
