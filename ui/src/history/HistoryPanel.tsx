// The History tab: search, scope, clear, and one line per shown entry.
import { History, Trash2 } from "lucide-react";
import { useState } from "react";
import { Tip } from "../ui/Tooltip";
import { HistoryLine } from "./HistoryLine";
import { historyActions, useHistory } from "./historyStore";
import { filterHistory, HISTORY_SCOPES, type HistoryScope } from "./historyText";

export function HistoryPanel({ pageSize }: { pageSize: number }) {
  const { entries, loading } = useHistory();
  const [scope, setScope] = useState<HistoryScope>("all");
  const [search, setSearch] = useState("");
  const shown = filterHistory(entries, scope, search);
  const now = Date.now();
  const empty = loading ? "Loading history…" : entries.length > 0 ? "No queries match this search." : "Queries you run appear here.";

  return (
    <div className="flex h-full flex-col">
      <div className="flex shrink-0 items-center gap-2 border-b border-line px-2 py-1">
        <input
          type="search"
          aria-label="Search history"
          placeholder="Search history"
          className="h-6 w-56 rounded border border-line bg-transparent px-2 text-xs outline-none focus:border-accent"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <div className="flex items-center gap-0.5">
          {HISTORY_SCOPES.map((s) => (
            <button
              key={s.scope}
              type="button"
              aria-pressed={scope === s.scope}
              className="rounded px-2 py-0.5 text-xs text-muted hover:text-fg aria-pressed:bg-raised aria-pressed:text-fg"
              onClick={() => setScope(s.scope)}
            >
              {s.label}
            </button>
          ))}
        </div>
        <Tip label="Clear history (pinned entries are kept)">
          <button
            type="button"
            aria-label="Clear history (pinned entries are kept)"
            className="ml-auto rounded p-1 text-muted hover:bg-raised hover:text-fg"
            onClick={() => void historyActions.clear()}
          >
            <Trash2 className="size-3.5" />
          </button>
        </Tip>
      </div>
      {shown.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 text-xs text-muted">
          <History className="size-5 text-faint" />
          <p>{empty}</p>
        </div>
      ) : (
        <ul aria-label="History" className="min-h-0 flex-1 overflow-auto py-1">
          {shown.map((e) => (
            <HistoryLine key={e.id} entry={e} pageSize={pageSize} now={now} />
          ))}
        </ul>
      )}
    </div>
  );
}
