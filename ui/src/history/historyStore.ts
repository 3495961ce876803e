// The run history as the last history command returned it. Every command
// answers the whole list, which replaces the page's; a failure leaves the list
// as it was and only goes to the console.
import { invoke } from "../bridge";
import { createStore, useStore } from "../lib/store";
import type { StoredParam } from "../session/types";
import type { HistoryEntry } from "./historyText";

export type RunRecord = {
  sql: string;
  params: StoredParam[];
  connectionId: string | null;
  connectionName: string | null;
  connectionKind: string | null;
  durationMs: number;
  rowCount: number | null;
  error: string | null;
};

type HistoryState = { entries: HistoryEntry[]; loading: boolean };

export const historyStore = createStore<HistoryState>({ entries: [], loading: true });

export function useHistory(): HistoryState {
  return useStore(historyStore);
}

export async function loadHistory(): Promise<void> {
  try {
    const entries = await invoke<HistoryEntry[]>("history_list");
    historyStore.set({ entries: entries ?? [], loading: false });
  } catch (e) {
    console.error("[history] failed to load", e);
    historyStore.set((s) => ({ ...s, loading: false }));
  }
}

async function change(operation: string, cmd: string, args: Record<string, unknown>): Promise<void> {
  try {
    const entries = await invoke<HistoryEntry[]>(cmd, args);
    historyStore.set({ entries: entries ?? [], loading: false });
  } catch (e) {
    console.error(`[history] ${operation} failed`, e);
  }
}

export const historyActions = {
  record: (record: RunRecord) => change("record", "history_record", { record }),
  setPinned: (id: string, pinned: boolean) => change("pin", "history_set_pinned", { id, pinned }),
  remove: (id: string) => change("delete", "history_delete", { id }),
  clear: () => change("clear", "history_clear", {}),
};
