// How one history entry reads in the list: the SQL on one line, the outcome,
// the duration, the time since it ran, and the line's tooltip.

export type StoredParamRecord = { name: string; value: string; paramType: string; format: string | null };

export type HistoryEntry = {
  id: string;
  sql: string;
  params: StoredParamRecord[];
  connectionId: string | null;
  connectionName: string | null;
  connectionKind: string | null;
  ranAt: number;
  firstRanAt: number;
  runs: number;
  durationMs: number;
  rowCount: number | null;
  error: string | null;
  pinned: boolean;
};

export type HistoryScope = "all" | "pinned" | "failed";

export const HISTORY_SCOPES: { scope: HistoryScope; label: string }[] = [
  { scope: "all", label: "All" },
  { scope: "pinned", label: "Pinned" },
  { scope: "failed", label: "Failed" },
];

/** Comments out, white space folded to single spaces. */
export function oneLine(sql: string): string {
  return sql
    .replace(/--[^\n]*|\/\*[\s\S]*?(?:\*\/|$)/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

export function outcomeText(entry: Pick<HistoryEntry, "error" | "rowCount">, pageSize: number): string {
  const n = entry.rowCount;
  if (entry.error) return "Failed";
  if (n === null) return "No result set";
  if (n === 0) return "No rows";
  if (n >= pageSize) return `${n}+ rows`;
  return n === 1 ? "1 row" : `${n} rows`;
}

export function durationText(ms: number): string {
  return ms < 1000 ? `${ms} ms` : `${(ms / 1000).toFixed(1)} s`;
}

/** Each step rounds the one before it, so 26 hours is one day: "yesterday". */
export function timeAgo(ranAt: number, now: number): string {
  const seconds = Math.max(0, Math.round((now - ranAt) / 1000));
  if (seconds < 45) return "just now";
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return hours === 1 ? "1 hour ago" : `${hours} hours ago`;
  const days = Math.round(hours / 24);
  if (days < 7) return days === 1 ? "yesterday" : `${days} days ago`;
  return new Date(ranAt).toLocaleDateString(undefined, { dateStyle: "short" });
}

export function entryTooltip(entry: HistoryEntry): string {
  let tip = `${entry.sql}\n\n${new Date(entry.ranAt).toLocaleString()} · ${entry.connectionName ?? ""}`;
  if (entry.runs > 1) tip += ` · run ${entry.runs} times`;
  if (entry.error) tip += `\n\n${entry.error}`;
  return tip;
}

/** Entries in the scope whose SQL and connection name hold every word of the search. */
export function filterHistory(entries: HistoryEntry[], scope: HistoryScope, search: string): HistoryEntry[] {
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  return entries.filter((e) => {
    if (scope === "pinned" && !e.pinned) return false;
    if (scope === "failed" && !e.error) return false;
    const haystack = `${e.sql} ${e.connectionName ?? ""}`.toLowerCase();
    return words.every((w) => haystack.includes(w));
  });
}
