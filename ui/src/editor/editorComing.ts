// The editor is on its way from the page's start: the page is drawn once the
// session is read, and the editor's code loads after that, while the tab and
// toolbar already show. A person clicks where its text shows up and types:
// keys typed meanwhile with the keyboard nowhere wait for it (lib/lateKeys).
import { useLayoutEffect } from "react";
import { awaitKeyTarget } from "../lib/lateKeys";

let untilAreaDrawn: (() => void) | null = null;

/** At the page's start, before anything is drawn: the editor is on its way until its area says otherwise. */
export function awaitEditorFromStart(): void {
  untilAreaDrawn ??= awaitKeyTarget();
}

/** The editor's area is drawn: from now on its editor is on its way only while it loads (see EditorLoading). */
export function useEditorAreaDrawn(): void {
  useLayoutEffect(() => {
    untilAreaDrawn?.();
    untilAreaDrawn = null;
  }, []);
}

/** Stands in for the editor while its code loads. */
export function EditorLoading(): null {
  useLayoutEffect(() => awaitKeyTarget(), []);
  return null;
}
