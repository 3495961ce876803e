// Where the tab strip scrolls so that a tab is in view: the least move that
// shows the whole tab (its start, when it is wider than the strip), with room
// kept at the right end for what is pinned there ("+").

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
