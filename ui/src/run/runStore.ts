// Running SQL for the active tab and fetching its further pages through
// execute_sql; every run is recorded in the history.
import { errorText, invoke } from "../bridge";
import { connectionsStore, findConnection, noteQueryOutcome, runBlockedReasonFor } from "../connections/connectionsStore";
import { historyActions } from "../history/historyStore";
import { useMemo, useSyncExternalStore } from "react";
import { createStore, useStore } from "../lib/store";
import type { QueryResult } from "../results/queryResult";
import { activeTab, tabsStore } from "../session/tabStore";
import { paramsFor, storedParams } from "../sql/params";
import { resolveRun, type RunTarget } from "../sql/statements";
import {
  IDLE, nextPageRequest, pageFailed, pageStarted, pageSucceeded, runFailed, runStarted, runSucceeded,
  type TabRunState,
} from "./runState";

export const EMPTY_QUERY = "Cannot execute an empty query.";

/** Tab id → its run state; a tab without one reads as idle. */
export const runStore = createStore<Record<string, TabRunState>>({});

/** PL/SQL mode: one switch for the whole page, off at start, never stored. */
export const plsqlModeStore = createStore(false);

export function useTabRun(tabId: string | null | undefined): TabRunState {
  const states = useStore(runStore);
  return (tabId && states[tabId]) || IDLE;
}

/**
 * One value read from a tab's run state (a text, number or flag): what renders
 * from it redraws only when that value changes, not with every further page.
 */
export function useTabRunValue<T extends string | number | boolean | null>(tabId: string | null | undefined, read: (s: TabRunState) => T): T {
  const get = () => read((tabId && runStore.get()[tabId]) || IDLE);
  return useSyncExternalStore(runStore.subscribe, get, get);
}

/** The ids of the tabs whose run is under way: a further page or a finished run redraws nothing of it. */
export function useRunningTabs(): ReadonlySet<string> {
  const key = useSyncExternalStore(runStore.subscribe, runningKey, runningKey);
  return useMemo(() => new Set(key ? key.split("\n") : []), [key]);
}

function runningKey(): string {
  return Object.entries(runStore.get())
    .filter(([, s]) => s.status === "running")
    .map(([id]) => id)
    .join("\n");
}

function update(tabId: string, change: (s: TabRunState | undefined) => TabRunState | undefined, quiet = false): boolean {
  const before = runStore.get()[tabId];
  const after = change(before);
  if (after === before || !after) return false;
  runStore.set((all) => ({ ...all, [tabId]: after }), { quiet });
  return true;
}

/**
 * A further page in flight is drawn ("Loading more…") only once it has taken
 * this long: a quick page is drawn once, with its rows.
 */
export const LOADING_NOTE_DELAY_MS = 400;

let lastSeq = 0;

/** Runs what the target says in the active tab (see runTab). */
export async function runActiveTab(target: RunTarget): Promise<void> {
  const id = tabsStore.get().activeTabId;
  if (id) await runTab(id, target);
}

/**
 * What to run: the target, or a wait that answers it once it is known (a
 * clicked Run waits for the keys typed before the click); null runs nothing.
 */
export type RunAsked = RunTarget | (() => Promise<RunTarget | null>);

/**
 * The run of each tab that waits for what to run or is under way. A tab has
 * at most one: the database gets a statement once however many ways it was
 * asked for (a click on Run, then Ctrl+Enter while it waits or runs).
 */
const tabRuns = new Map<string, Promise<void>>();

/**
 * Runs what is asked in the tab `tabId`, shown or not, on the connection
 * `connectionId` (by default the active one): the run key that reaches the
 * page after a click on another tab runs the tab it was typed in. While the
 * tab's run waits or is under way, every run asked for in it joins that run:
 * the answer is that run's.
 */
export function runTab(tabId: string, asked: RunAsked, connectionId = connectionsStore.get().activeId): Promise<void> {
  const underWay = tabRuns.get(tabId);
  if (underWay) return underWay;
  const run = (async () => {
    const target = typeof asked === "function" ? await asked() : asked;
    if (target) await execute(tabId, target, connectionId);
  })();
  tabRuns.set(tabId, run);
  const over = () => {
    if (tabRuns.get(tabId) === run) tabRuns.delete(tabId);
  };
  void run.then(over, over);
  return run;
}

async function execute(tabId: string, target: RunTarget, connectionId: string | null): Promise<void> {
  const connection = connectionId === null ? undefined : findConnection(connectionId);
  const tab = tabsStore.get().tabs.find((t) => t.id === tabId);
  if (!connection || !tab || runBlockedReasonFor(connection.id) !== null) return;
  const clickedAt = performance.now();
  const { sql } = resolveRun(target, plsqlModeStore.get());
  const params = paramsFor(sql, tab.params);
  const sent = { sql, params, connectionId: connection.id };
  const seq = ++lastSeq;
  update(tab.id, (s) => runStarted(s, seq, connection.id));

  let result: QueryResult | null = null;
  let error: string | null = null;
  if (!sql) error = EMPTY_QUERY;
  else {
    try {
      result = await invoke("execute_sql", sent);
    } catch (e) {
      error = errorText(e);
    }
  }
  const failedAfterMs = Math.round(performance.now() - clickedAt);
  // Only the latest started run of the tab is shown and speaks for the
  // connection it went to, whichever connection is active by now.
  const shown = result
    ? update(tab.id, (s) => runSucceeded(s, seq, result, sent))
    : update(tab.id, (s) => runFailed(s, seq, error!, failedAfterMs));
  if (shown) noteQueryOutcome(connection.id, result ? { ok: true } : { ok: false, error: error! });
  // Nothing was sent: nothing ran, and a blank entry would only crowd the history.
  if (!sql) return;
  void historyActions.record({
    sql,
    params: storedParams(params),
    connectionId: connection.id,
    connectionName: connection.nickname,
    connectionKind: connection.kind ?? "fusion",
    durationMs: result ? result.durationMs : failedAfterMs,
    rowCount: result ? result.rowCount : null,
    error,
  });
}

/**
 * Fetches the next page of the active tab's result, when one may exist and
 * none is on its way. The page goes to the connection the run went to, so
 * that connection must be fit for it, not whichever one is active now.
 */
export async function loadNextPage(): Promise<void> {
  const tab = activeTab();
  if (!tab) return;
  const request = nextPageRequest(runStore.get()[tab.id]);
  if (!request || runBlockedReasonFor(request.connectionId) !== null) return;
  update(tab.id, (s) => (s ? pageStarted(s) : s), true);
  const slow = setTimeout(() => runStore.notify(), LOADING_NOTE_DELAY_MS);
  const { seq, sql, params, connectionId, offset, pageSize } = request;
  try {
    const page = await invoke("execute_sql", { sql, params, connectionId, offset, pageSize });
    if (update(tab.id, (s) => pageSucceeded(s, seq, page))) noteQueryOutcome(connectionId, { ok: true });
  } catch (e) {
    const error = errorText(e);
    if (update(tab.id, (s) => pageFailed(s, seq, error))) noteQueryOutcome(connectionId, { ok: false, error });
  } finally {
    clearTimeout(slow);
    runStore.notify();
  }
}

/** Run states of closed tabs are dropped. */
export function startDroppingClosedRuns(): void {
  tabsStore.subscribe((next, prev) => {
    if (next.tabs === prev.tabs) return;
    const open = new Set(next.tabs.map((t) => t.id));
    const states = runStore.get();
    if (Object.keys(states).every((id) => open.has(id))) return;
    runStore.set(Object.fromEntries(Object.entries(states).filter(([id]) => open.has(id))));
  });
}
