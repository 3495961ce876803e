// The run history as the last history command returned it. Every command
// answers the whole list, which replaces the page's; a failure leaves the list
// as it was and only goes to the console.
import { invoke } from "../bridge";
import { createStore, useStore } from "../lib/store";
import type { HistoryEntry } from "./historyText";
import type { RunRecord } from "./records";

type HistoryState = { entries: HistoryEntry[]; loading: boolean };

export const historyStore = createStore<HistoryState>({ entries: [], loading: true });

export function useHistory(): HistoryState {
  return useStore(historyStore);
}

export async function loadHistory(): Promise<void> {
  try {
    const entries = await invoke("history_list");
    historyStore.set({ entries: entries ?? [], loading: false });
  } catch (e) {
    console.error("[history] failed to load", e);
    historyStore.set((s) => ({ ...s, loading: false }));
  }
}

async function change(operation: string, send: () => Promise<HistoryEntry[]>): Promise<void> {
  try {
    const entries = await send();
    historyStore.set({ entries: entries ?? [], loading: false });
  } catch (e) {
    console.error(`[history] ${operation} failed`, e);
  }
}

export const historyActions = {
  record: (record: RunRecord) => change("record", () => invoke("history_record", { record })),
  setPinned: (id: string, pinned: boolean) => change("pin", () => invoke("history_set_pinned", { id, pinned })),
  remove: (id: string) => change("delete", () => invoke("history_delete", { id })),
  clear: () => change("clear", () => invoke("history_clear")),
};
