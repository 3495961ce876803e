// While the results grid scrolls, the editor's caret stays shown instead of fading in and out. The
// window drawn in software repaints, in each frame, the bounds of everything that changed in it: a
// fading caret above a scrolling grid made every frame repaint the editor between them.
import { currentEditor } from "./editorHandle";

/** How long after the grid's last scroll the caret fades again. */
export const CARET_HOLD_MS = 400;

let release: ReturnType<typeof setTimeout> | null = null;
let held: HTMLElement | null = null;

/** Holds the caret still until CARET_HOLD_MS after the last call. */
export function holdCaret(): void {
  if (release) clearTimeout(release);
  const node = currentEditor()?.getDomNode() ?? null;
  if (node !== held) {
    if (held) delete held.dataset.caretHeld;
    if (node) node.dataset.caretHeld = "";
    held = node;
  }
  release = setTimeout(() => {
    release = null;
    if (held) delete held.dataset.caretHeld;
    held = null;
  }, CARET_HOLD_MS);
}
