// The run state of one tab and how runs and further pages change it. Every
// run carries a sequence number: only the latest started run of a tab may
// change what the tab shows, and a further page only extends the run it was
// asked for, so late answers can never mix two queries' rows.
import { columnNames, packRows, shownResult, type ShownResult } from "../results/packedRows";
import type { QueryResult } from "../results/queryResult";
import type { BindParam } from "../session/types";

export type RunStatus = "idle" | "running" | "success" | "error";

export type RanQuery = { sql: string; params: BindParam[]; connectionId: string };

export type TabRunState = {
  status: RunStatus;
  result: ShownResult | null;
  error: string | null;
  hasMore: boolean;
  loadingMore: boolean;
  loadMoreError: string | null;
  ranQuery: RanQuery | null;
  /** The connection the latest run went to: its failure speaks of that connection. */
  runConnectionId: string | null;
  /** How long the latest run took to fail, in milliseconds; null unless it failed. */
  errorDurationMs: number | null;
  /** Sequence number of the latest run started in this tab. */
  runSeq: number;
  /** Sequence number of the run that produced `result`. */
  resultSeq: number;
};

export const IDLE: TabRunState = {
  status: "idle", result: null, error: null, hasMore: false, loadingMore: false,
  loadMoreError: null, ranQuery: null, runConnectionId: null, errorDurationMs: null, runSeq: 0, resultSeq: 0,
};

export type PageRequest = RanQuery & { offset: number; pageSize: number; seq: number };

const fullPage = (rows: number, maxRows: number) => maxRows > 0 && rows >= maxRows;

/** A run starts: the earlier result stays in memory until this run succeeds. */
export function runStarted(s: TabRunState | undefined, seq: number, connectionId: string): TabRunState {
  // A page still in flight belongs to the earlier run and will be dropped.
  return {
    ...(s ?? IDLE), status: "running", error: null, errorDurationMs: null, loadMoreError: null, hasMore: false,
    loadingMore: false, runSeq: seq, runConnectionId: connectionId,
  };
}

export function runSucceeded(s: TabRunState | undefined, seq: number, result: QueryResult, sent: RanQuery) {
  if (!s || s.runSeq !== seq) return s;
  return {
    ...s, status: "success" as const, result: shownResult(result), error: null, ranQuery: sent, resultSeq: seq,
    hasMore: fullPage(result.rows.length, result.maxRows),
  };
}

export function runFailed(s: TabRunState | undefined, seq: number, error: string, durationMs: number) {
  if (!s || s.runSeq !== seq) return s;
  return { ...s, status: "error" as const, error, errorDurationMs: durationMs };
}

/** The next page to ask for, or null when none may be asked now. */
export function nextPageRequest(s: TabRunState | undefined): PageRequest | null {
  if (!s || s.status !== "success" || !s.result || !s.ranQuery || !s.hasMore || s.loadingMore) return null;
  return { ...s.ranQuery, offset: s.result.rows.length, pageSize: s.result.maxRows, seq: s.resultSeq };
}

export function pageStarted(s: TabRunState): TabRunState {
  return { ...s, loadingMore: true, loadMoreError: null };
}

/** Whether a page asked for run `seq` still extends what the tab shows. */
function extendsShown(s: TabRunState | undefined, seq: number): s is TabRunState {
  return !!s && s.result !== null && s.runSeq === seq && s.resultSeq === seq;
}

export function pageSucceeded(s: TabRunState | undefined, seq: number, page: QueryResult) {
  if (!extendsShown(s, seq)) return s;
  const rows = s.result!.rows.concat(packRows(columnNames(s.result!), page.rows));
  const maxRows = s.result!.maxRows; // the first page's: it says what a full page is
  return {
    ...s,
    result: { ...s.result!, rows, rowCount: rows.length, durationMs: page.durationMs },
    hasMore: fullPage(page.rows.length, maxRows),
    loadingMore: false,
  };
}

export function pageFailed(s: TabRunState | undefined, seq: number, error: string) {
  if (!extendsShown(s, seq)) return s;
  return { ...s, loadingMore: false, loadMoreError: error };
}
