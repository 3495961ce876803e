// The toolbar's right end: the format note, then how the last run went.
import { useFormatNote } from "../format/formatNote";
import type { TabRunState } from "../run/runState";
import { Tip } from "../ui/Tooltip";
import { MORE_ROWS_TIP } from "./toolbarTexts";

export function RunSummary({ run }: { run: TabRunState }) {
  const note = useFormatNote();
  const { status, result, hasMore } = run;
  const count = status === "success" && result ? result.rowCount : null;
  return (
    <div className="ml-auto flex items-center gap-3 text-xs text-muted">
      {note && <span data-testid="format-note">{note}</span>}
      {status === "error" && <span className="text-error">Failed</span>}
      {count !== null &&
        (hasMore ? (
          <Tip label={MORE_ROWS_TIP}>
            <span data-testid="row-count">{`${count} of …`}</span>
          </Tip>
        ) : (
          <span data-testid="row-count">{`${count} of ${count}`}</span>
        ))}
      {status !== "running" && result && (
        <span data-testid="run-duration" className={status === "error" ? "text-error" : undefined}>
          {`${result.durationMs} ms`}
        </span>
      )}
    </div>
  );
}
