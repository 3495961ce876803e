// The toolbar's right end: the format note, then how the last run went. The
// counts and the duration never shrink; a long note gives way (in full as its tooltip).
import { memo } from "react";
import { useFormatNote } from "../format/formatNote";
import type { TabRunState } from "../run/runState";
import { Tip } from "../ui/Tooltip";
import { MORE_ROWS_TIP } from "./toolbarTexts";

/** The duration the toolbar shows: a failed run's own, else the shown result's. */
function shownDuration(run: TabRunState): number | null {
  if (run.status === "running") return null;
  if (run.status === "error") return run.errorDurationMs;
  return run.result?.durationMs ?? null;
}

// Drawn again only when the run it shows changes: a further page that the toolbar holds back redraws nothing.
export const RunSummary = memo(function RunSummary({ run }: { run: TabRunState }) {
  const note = useFormatNote();
  const { status, result, hasMore } = run;
  const count = status === "success" && result ? result.rowCount : null;
  const duration = shownDuration(run);
  return (
    <div className="ml-auto flex min-w-0 items-center gap-2 pl-1 text-xs whitespace-nowrap text-muted">
      {note && (
        <Tip label={note}>
          <span data-testid="format-note" className="min-w-0 truncate">
            {note}
          </span>
        </Tip>
      )}
      {status === "error" && <span className="shrink-0 text-error">Failed</span>}
      {count !== null &&
        (hasMore ? (
          <Tip label={MORE_ROWS_TIP}>
            <span data-testid="row-count" className="shrink-0">{`${count} of …`}</span>
          </Tip>
        ) : (
          <span data-testid="row-count" className="shrink-0">{`${count} of ${count}`}</span>
        ))}
      {duration !== null && (
        <span data-testid="run-duration" className={`shrink-0 ${status === "error" ? "text-error" : ""}`}>
          {`${duration} ms`}
        </span>
      )}
    </div>
  );
});
