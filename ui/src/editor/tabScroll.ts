// Where the tab strip scrolls so that a tab is in view: the least move that
// shows the whole tab (its start, when it is wider than the strip), with room
// kept at the right end for what is pinned there ("+"); and where the strip's
// own scroll thumb lies, and how a drag of it scrolls the strip.

/**
 * The strip's scroll offset that shows the tab spanning [start, end), given
 * the offset now, the strip's visible width and the width `pinned` at its
 * right end.
 */
export function scrollToShow(scroll: number, width: number, start: number, end: number, pinned: number): number {
  const room = Math.max(0, width - pinned);
  if (start < scroll || end - start > room) return start;
  if (end > scroll + room) return end - room;
  return scroll;
}

/** The least width of the strip's scroll thumb, so that it stays easy to take. */
export const MIN_THUMB = 24;

/**
 * The strip's own scroll thumb in a track as wide as the strip's view: its
 * left offset and width, for the scroll offset `scroll` of `content` pixels
 * seen through `view`; null when everything fits.
 */
export function thumbOf(scroll: number, view: number, content: number): { left: number; width: number } | null {
  const hidden = content - view;
  if (hidden < 1 || view <= 0) return null;
  const width = Math.min(view, Math.max(MIN_THUMB, (view / content) * view));
  return { left: (Math.min(Math.max(scroll, 0), hidden) / hidden) * (view - width), width };
}

/** The scroll offset after the thumb was dragged `dx` pixels from where it was at scroll offset `from`. */
export function scrollForDrag(from: number, dx: number, view: number, content: number): number {
  const thumb = thumbOf(from, view, content);
  if (!thumb || thumb.width >= view) return from;
  const hidden = content - view;
  return Math.min(hidden, Math.max(0, from + (dx * hidden) / (view - thumb.width)));
}
