// The line below the grid's rows while more pages may exist: it asks for the
// next page once it comes within 80 px of view, shows "Loading more…", or the
// failure of the last page with a Retry.
import { memo, useEffect, useRef, type RefObject } from "react";
import { loadNextPage } from "../run/runStore";
import type { TabRunState } from "../run/runState";
import { Tip } from "../ui/Tooltip";

// Memoised: a scroll step of the grid leaves it as it is.
export const LoadMoreLine = memo(function LoadMoreLine({ run, root }: { run: TabRunState; root: RefObject<HTMLElement | null> }) {
  const line = useRef<HTMLDivElement>(null);
  const { hasMore, loadingMore, loadMoreError } = run;
  const rows = run.result?.rows.length ?? 0;
  const watching = hasMore && !loadingMore && !loadMoreError;

  // Watching anew after every page: a new observer reports at once whether the
  // line is still in view, so a tall grid keeps filling itself.
  useEffect(() => {
    const el = line.current;
    if (!watching || !el) return;
    const observer = new IntersectionObserver(
      (entries) => entries.some((e) => e.isIntersecting) && void loadNextPage(),
      { root: root.current, rootMargin: "80px" },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [watching, rows, root]);

  if (!hasMore && !loadingMore && !loadMoreError) return null;
  return (
    <div ref={line} data-testid="load-more" className="sticky left-0 flex h-7 w-fit items-center gap-2 px-3 font-sans text-xs text-muted">
      {loadingMore && <span>Loading more…</span>}
      {!loadingMore && loadMoreError && (
        <>
          <span className="shrink-0 text-error">Couldn't load more rows</span>
          <Tip label={loadMoreError}>
            <span className="min-w-0 max-w-[60ch] truncate">{loadMoreError.split(/\r?\n/)[0]}</span>
          </Tip>
          <button type="button" className="rounded border border-line px-2 py-0.5 hover:bg-raised" onClick={() => void loadNextPage()}>
            Retry
          </button>
        </>
      )}
    </div>
  );
});
