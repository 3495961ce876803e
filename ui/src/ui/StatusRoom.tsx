// The place of an outcome that comes and goes under a dialog's fields (a test
// under way, its answer, an error): it keeps one height whatever it shows, so
// the buttons below it stay where the pointer is on its way to; a longer text
// scrolls inside it.
import type { ReactNode } from "react";

/** `lines`: the room's height in lines of the dialogs' text. */
export function StatusRoom({ lines, children }: { lines: number; children?: ReactNode }) {
  return (
    <div className="flex shrink-0 flex-col overflow-y-auto" style={{ height: `${lines}rem` }}>
      {children}
    </div>
  );
}
