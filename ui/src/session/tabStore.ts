// The open editor tabs and the active one. Kept deliberately small: the full
// set of tab operations (closing, files, bind parameters) builds on this.
import { createStore, useStore } from "../lib/store";
import { uuidV4 } from "../lib/uuid";
import { SAMPLE_QUERY } from "./sampleQuery";
import type { EditorTab, RestoredTab } from "./types";

export type TabsState = {
  tabs: EditorTab[];
  activeTabId: string | null;
  /** n of the next "untitled-<n>.sql". */
  untitledCounter: number;
};

export const tabsStore = createStore<TabsState>({ tabs: [], activeTabId: null, untitledCounter: 1 });

export function useTabs(): TabsState {
  return useStore(tabsStore);
}

export function newTabId(): string {
  return `tab-${uuidV4()}`;
}

function untitledTab(n: number, sql: string): EditorTab {
  return { id: newTabId(), title: `untitled-${n}.sql`, sql, dirty: false, params: [] };
}

/** First start: one clean tab holding the sample query. */
export function startWithSampleTab(): void {
  const tab = untitledTab(1, SAMPLE_QUERY);
  tabsStore.set({ tabs: [tab], activeTabId: tab.id, untitledCounter: 2 });
}

/** One more than the largest n among "untitled-<n>.sql" titles, or 1. */
export function nextUntitledNumber(titles: string[]): number {
  let max = 0;
  for (const title of titles) {
    const m = /^untitled-(\d+)\.sql$/i.exec(title);
    if (m) max = Math.max(max, Number(m[1]));
  }
  return max + 1;
}

export function tabFromSession(t: RestoredTab): EditorTab {
  const tab: EditorTab = {
    id: t.id,
    title: t.title,
    sql: t.sql,
    dirty: t.dirty,
    params: (t.params ?? []).map((p, i) => ({ ...p, id: `session-${t.id}-${i}` })),
  };
  if (t.filePath) tab.filePath = t.filePath;
  if (t.encoding) tab.encoding = t.encoding;
  return tab;
}

/** Restored tabs; an active id that names none of them leaves no tab active. */
export function restoreTabs(restored: RestoredTab[], activeTabId: string | null): void {
  const tabs = restored.map(tabFromSession);
  const active = activeTabId === null ? (tabs[0]?.id ?? null) : activeTabId;
  tabsStore.set({
    tabs,
    activeTabId: tabs.some((t) => t.id === active) ? active : null,
    untitledCounter: nextUntitledNumber(tabs.map((t) => t.title)),
  });
}

export function newTab(): void {
  tabsStore.set((s) => {
    const tab = untitledTab(s.untitledCounter, "");
    return { tabs: [...s.tabs, tab], activeTabId: tab.id, untitledCounter: s.untitledCounter + 1 };
  });
}

export function selectTab(id: string): void {
  tabsStore.set((s) => (s.activeTabId === id ? s : { ...s, activeTabId: id }));
}

/** A user's edit of a tab's text; it marks the tab dirty. */
export function editTabText(id: string, sql: string): void {
  tabsStore.set((s) => ({
    ...s,
    tabs: s.tabs.map((t) => (t.id === id && t.sql !== sql ? { ...t, sql, dirty: true } : t)),
  }));
}
