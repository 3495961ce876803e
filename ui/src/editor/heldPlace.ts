// Where keys typed into the editor act when they reach the page after a later
// click (see lateEditorKeys), as held at that click, and what a clicked Run
// takes from it. Types of the editor library only: Run is loaded at start, and
// the editor library after the page's first commands.
import type { RunTarget } from "../sql/statements";
import { runTargetAt } from "./editorHandle";
import type { monaco } from "./monaco/monaco";

/** Where keys typed before a click act: the tab's text and its carets then, in an editor of that size. */
export type Place = {
  tabId: string;
  model: monaco.editor.ITextModel;
  selections: monaco.Selection[];
  width: number;
  height: number;
  /** A paste waiting for the clipboard's text: the keys after it wait for it. */
  pending: Promise<void> | null;
};

/** The places held at clicks, to know one again. */
const places = new WeakSet<Place>();

/** A place held at a click, known again by heldRunTarget. */
export function holdPlace(place: Place): Place {
  places.add(place);
  return place;
}

/**
 * What Run takes from the place held at its click once the keys typed before
 * it are in: the tab's text, and the selection or caret those keys left; null
 * when the place is another tab's, or its tab is gone.
 */
export function heldRunTarget(held: unknown, tabId: string): RunTarget | null {
  if (!held || typeof held !== "object" || !places.has(held as Place)) return null;
  const place = held as Place;
  if (place.tabId !== tabId || place.model.isDisposed()) return null;
  return runTargetAt(place.model, place.selections[0] ?? null);
}
