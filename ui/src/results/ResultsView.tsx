// The Results tab: what the active tab's run state shows.
import { CircleCheck, Table2 } from "lucide-react";
import { activeConnection, useConnections } from "../connections/connectionsStore";
import { classify, ERROR_CLASSES, isConnectionProblem } from "../errors/errorClass";
import type { TabRunState } from "../run/runState";
import { ResultGrid, ROW_PX } from "./ResultGrid";

function Centered({ children }: { children: React.ReactNode }) {
  return <div className="flex h-full flex-col items-center justify-center gap-2 p-4 text-center text-xs text-muted">{children}</div>;
}

function Placeholder() {
  return (
    <div aria-label="Running" className="flex flex-col gap-1.5 p-3">
      {Array.from({ length: 8 }, (_, i) => (
        <div key={i} className="animate-pulse rounded bg-raised" style={{ height: ROW_PX }} />
      ))}
    </div>
  );
}

/** A failure is read with the authentication of the connection the run went to. */
function ErrorPanel({ error, connectionId }: { error: string; connectionId: string | null }) {
  const state = useConnections();
  const ran = state.connections.find((c) => c.id === connectionId) ?? activeConnection(state);
  const authType = ran?.authType ?? "basic";
  const cls = classify(error, authType);
  if (isConnectionProblem(cls)) {
    const { title, hint } = ERROR_CLASSES[cls];
    return (
      <div role="alert" className="flex flex-col gap-1.5 p-4 text-xs">
        <p className="text-sm font-semibold text-error">{title}</p>
        {hint && <p className="text-fg">{hint}</p>}
        <p className="font-mono text-[11px] break-words whitespace-pre-wrap text-muted">{error}</p>
        <p className="text-muted">The query was not run.</p>
      </div>
    );
  }
  return (
    <div role="alert" className="flex flex-col gap-1.5 overflow-auto p-4 text-xs">
      <p className="text-sm font-semibold text-error">Query error</p>
      <p className="font-mono break-words whitespace-pre-wrap">{error || "Query failed."}</p>
    </div>
  );
}

export function ResultsView({ run, tabId }: { run: TabRunState; tabId: string | null }) {
  switch (run.status) {
    case "running":
      return <Placeholder />;
    case "error":
      return <ErrorPanel error={run.error ?? ""} connectionId={run.runConnectionId} />;
    case "success":
      if (!run.result || run.result.columns.length === 0) {
        return (
          <Centered>
            <CircleCheck className="size-5 text-ok" />
            <p>{`Statement executed in ${run.result?.durationMs ?? 0} ms. It returned no rows.`}</p>
          </Centered>
        );
      }
      // A new run or another tab draws the grid anew: no selection, scrolled to the top.
      return <ResultGrid key={`${tabId}:${run.resultSeq}`} result={run.result} run={run} />;
    default:
      return (
        <Centered>
          <Table2 className="size-5 text-faint" />
          <p>Run a query to see results here.</p>
        </Centered>
      );
  }
}

export function MessagesView({ run }: { run: TabRunState }) {
  const text: Record<TabRunState["status"], string> = {
    idle: "Ready.",
    running: "Executing query…",
    success: `Query returned ${run.result?.rowCount ?? 0} rows in ${run.result?.durationMs ?? 0} ms.`,
    error: run.error ?? "",
  };
  return (
    <p className={`p-3 font-mono text-xs break-words whitespace-pre-wrap ${run.status === "error" ? "text-error" : "text-muted"}`}>
      {text[run.status]}
    </p>
  );
}
