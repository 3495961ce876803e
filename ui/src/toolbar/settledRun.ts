// The run state the toolbar's summary draws. A further page of the run it shows is drawn at once when
// none came for a while, and otherwise with the pages after it, at most every SETTLED_PAGE_MS: while a
// person pages through a result the count still follows, but is not redrawn in every frame the grid
// is. On a display drawn in software the window repaints the bounds of all it redraws in one frame, so
// a count redrawn with the scrolled grid repainted the editor between them too.
import { useEffect, useReducer, useRef } from "react";
import type { TabRunState } from "../run/runState";

export const SETTLED_PAGE_MS = 500;

/** What the summary shows, and when it last took a further page (-Infinity: not since the run changed). */
export type Shown = { run: TabRunState; at: number };

/** Whether `next` differs from `shown` only by further pages of the same result. */
function furtherPage(shown: TabRunState, next: TabRunState): boolean {
  return shown.status === "success" && next.status === "success" && shown.resultSeq === next.resultSeq &&
    shown.runSeq === next.runSeq;
}

/** What to show of `run` at `now`, after `shown`; `run` is held back while the answer is not it. */
export function settle(shown: Shown, run: TabRunState, now: number): Shown {
  if (shown.run === run) return shown;
  if (!furtherPage(shown.run, run)) return { run, at: -Infinity };
  return now - shown.at >= SETTLED_PAGE_MS ? { run, at: now } : shown;
}

/**
 * How long a page held back after `shown` waits, in whole milliseconds rounded up: a timer counts whole
 * milliseconds, and one set for the fraction of one fires before the wait is over.
 */
export function holdLeft(shown: Shown, now: number): number {
  return Math.max(0, Math.ceil(shown.at + SETTLED_PAGE_MS - now));
}

export function useSettledRun(run: TabRunState): TabRunState {
  const shown = useRef<Shown>({ run, at: -Infinity });
  const [redraws, redraw] = useReducer((n: number) => n + 1, 0);
  shown.current = settle(shown.current, run, performance.now());
  const held = shown.current.run !== run;
  // Set again after every redraw that still holds the page back, so a timer that fired early never leaves
  // the summary behind the grid for good.
  useEffect(() => {
    if (!held) return;
    const timer = setTimeout(redraw, holdLeft(shown.current, performance.now()));
    return () => clearTimeout(timer);
  }, [held, run, redraws]);
  return shown.current.run;
}
