// The open editor tabs, the active one and the untitled counter, with every
// operation on them. Parameters follow each tab's text.
import { baseName, isInside } from "../explorer/paths";
import { useSyncExternalStore } from "react";
import { createStore, useStore } from "../lib/store";
import { uuidV4 } from "../lib/uuid";
import { paramsForNames, paramsForText, restoreParams } from "../sql/params";
import { SAMPLE_QUERY } from "./sampleQuery";
import type { BindParam, EditorTab, RestoredTab, StoredParam } from "./types";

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

/** The active tab's id alone: what renders from it redraws only when another tab becomes active. */
export function useActiveTabId(): string | null {
  const get = () => tabsStore.get().activeTabId;
  return useSyncExternalStore(tabsStore.subscribe, get, get);
}

export function activeTab(s: TabsState = tabsStore.get()): EditorTab | null {
  return s.tabs.find((t) => t.id === s.activeTabId) ?? null;
}

export function newTabId(): string {
  return `tab-${uuidV4()}`;
}

/** First start: one clean tab holding the sample query. */
export function startWithSampleTab(): void {
  const tab: EditorTab = { id: newTabId(), title: "untitled-1.sql", sql: SAMPLE_QUERY, dirty: false, params: paramsForText(SAMPLE_QUERY, []) };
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
    params: restoreParams(t.sql, t.params ?? [], `session-${t.id}`),
  };
  if (t.filePath) tab.filePath = t.filePath;
  if (t.encoding) tab.encoding = t.encoding;
  if (t.filePath && typeof t.stamp === "string") tab.stamp = t.stamp;
  if (t.detached || t.gone) tab.gone = true;
  if (t.unread) tab.unread = t.unread;
  if (t.setAside?.length) tab.setAside = t.setAside;
  // Whether restored values were typed or came with a text from the history is not stored: held as typed.
  if (tab.params.some((p) => p.value !== "")) tab.valuesTyped = true;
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

export type OpenText = {
  sql: string;
  title?: string;
  filePath?: string;
  encoding?: string;
  /** The version of the file read (see EditorTab). */
  stamp?: string;
  /** Stored parameters whose values to keep, under ids "<prefix>-<index>". */
  params?: { stored: StoredParam[]; idPrefix: string };
};

/** A new clean tab with the given text; it becomes active. */
export function openText(o: OpenText): string {
  const id = newTabId();
  tabsStore.set((s) => {
    const untitled = o.title === undefined;
    const tab: EditorTab = {
      id,
      title: o.title ?? `untitled-${s.untitledCounter}.sql`,
      sql: o.sql,
      dirty: false,
      params: o.params ? restoreParams(o.sql, o.params.stored, o.params.idPrefix) : paramsForText(o.sql, []),
    };
    if (o.filePath) tab.filePath = o.filePath;
    if (o.encoding) tab.encoding = o.encoding;
    if (o.stamp) tab.stamp = o.stamp;
    return { tabs: [...s.tabs, tab], activeTabId: id, untitledCounter: s.untitledCounter + (untitled ? 1 : 0) };
  });
  return id;
}

export function newTab(): void {
  openText({ sql: "" });
}

export function selectTab(id: string): void {
  tabsStore.set((s) => (s.activeTabId === id ? s : { ...s, activeTabId: id }));
}

/** Keeps the tabs that pass; when the active one went, `fallback` picks the new active id. */
function keepTabs(keep: (t: EditorTab) => boolean, fallback: (left: EditorTab[]) => string | null): void {
  tabsStore.set((s) => {
    const tabs = s.tabs.filter(keep);
    if (tabs.length === s.tabs.length) return s;
    const activeKept = s.activeTabId === null || tabs.some((t) => t.id === s.activeTabId);
    return { ...s, tabs, activeTabId: activeKept ? s.activeTabId : fallback(tabs) };
  });
}

/** The tabs a close of each kind takes away, in strip order: the tab itself, the others, or those after it. */
export type CloseKind = "close" | "others" | "right";

export function tabsClosedBy(kind: CloseKind, id: string, tabs: EditorTab[] = tabsStore.get().tabs): EditorTab[] {
  const at = tabs.findIndex((t) => t.id === id);
  if (at < 0) return [];
  if (kind === "close") return [tabs[at]];
  return kind === "others" ? tabs.filter((t) => t.id !== id) : tabs.slice(at + 1);
}

/**
 * Takes away the tabs a close of `kind` takes, except those in `spare` (kept
 * because closing them would drop unsaved text). Close: when the active tab
 * went, the last remaining one becomes active. Close Others: that tab becomes
 * active. Close to the Right: when the active tab went, that tab becomes active.
 */
export function closeTabs(kind: CloseKind, id: string, spare: ReadonlySet<string> = new Set()): void {
  if (!tabsStore.get().tabs.some((t) => t.id === id)) return;
  const going = new Set(tabsClosedBy(kind, id).map((t) => t.id));
  for (const kept of spare) going.delete(kept);
  keepTabs((t) => !going.has(t.id), (left) => (kind === "close" ? (left.at(-1)?.id ?? null) : id));
  if (kind === "others") selectTab(id);
}

function updateTab(id: string, change: (t: EditorTab) => EditorTab): void {
  tabsStore.set((s) => {
    let changed = false;
    const tabs = s.tabs.map((t) => {
      if (t.id !== id) return t;
      const next = change(t);
      changed ||= next !== t;
      return next;
    });
    return changed ? { ...s, tabs } : s;
  });
}

// Text typed in the editor reaches its tab's `sql` only when something reads it (a save, the session), so
// keys change no state that the page's regions draw from: the editor's model holds the text meanwhile, and
// the editor keeps the tab's parameters up to date itself.
const typed = new Map<string, () => string | undefined>();
const typingListeners = new Set<() => void>();

/** A user's edit in the editor: the tab turns dirty at once, and its text is taken from `read` later. */
export function noteTypedText(id: string, read: () => string | undefined): void {
  typed.set(id, read);
  // After the first key the tab is dirty already: the next ones leave the tabs as they are.
  if (tabsStore.get().tabs.some((t) => t.id === id && !t.dirty)) updateTab(id, (t) => ({ ...t, dirty: true }));
  for (const listener of typingListeners) listener();
}

/** Calls `listener` after every edit typed in the editor; answers the call that stops it. */
export function onTypedText(listener: () => void): () => void {
  typingListeners.add(listener);
  return () => typingListeners.delete(listener);
}

/** Whether the tab has typed text its `sql` does not hold yet. */
export function hasTypedText(id: string): boolean {
  return typed.has(id);
}

/** Puts the text typed since the last time into the tabs' `sql`; call before reading a tab's text. */
export function syncTypedText(): void {
  if (typed.size === 0) return;
  const reads = new Map(typed);
  typed.clear();
  tabsStore.set((s) => {
    let changed = false;
    const tabs = s.tabs.map((t) => {
      const sql = reads.get(t.id)?.();
      if (sql === undefined || sql === t.sql) return t;
      changed = true;
      return { ...t, sql };
    });
    return changed ? { ...s, tabs } : s;
  });
}

/** The bind names the editor found in a tab's text: its parameters follow them. */
export function setTabBindNames(id: string, names: string[]): void {
  updateTab(id, (t) => {
    const params = paramsForNames(names, t.params);
    return params === t.params ? t : { ...t, params };
  });
}

/** A value typed in the Params section; the tab's dirty mark stays as it is, but the close asks for it. */
export function setParamValue(tabId: string, paramId: string, value: string): void {
  updateTab(tabId, (t) => ({
    ...t,
    params: t.params.map((p: BindParam) => (p.id === paramId ? { ...p, value } : p)),
    valuesTyped: true,
  }));
}

/** The tab is now bound to the file it was written to, in the version `stamp`. */
export function markSaved(tabId: string, saved: { filePath: string; title: string; encoding: string; stamp: string; sql: string }): void {
  const { filePath, title, encoding, stamp } = saved;
  syncTypedText();
  // Text typed while the write was under way keeps the tab dirty. Saved, it names no text set aside any
  // more, but for one still in its buffer's place, which is never written over.
  updateTab(tabId, ({ gone: _gone, unread, setAside, valuesTyped: _typed, ...t }) => {
    const held = setAside?.filter((a) => a.inPlace) ?? [];
    return { ...t, filePath, title, encoding, stamp, dirty: t.sql !== saved.sql, ...(held.length > 0 ? { unread, setAside: held } : {}) };
  });
}

/** A tab left unread at restore, given its file's text as read now (opened from the explorer): clean, the mark gone. */
export function takeFileText(tabId: string, file: { sql: string; encoding: string; stamp: string }): void {
  updateTab(tabId, ({ unread: _unread, ...t }) => ({
    ...t,
    sql: file.sql,
    encoding: file.encoding,
    stamp: file.stamp,
    dirty: false,
    params: paramsForText(file.sql, t.params),
  }));
}

export type BoundTab = EditorTab & { filePath: string };

/** Whether the tab is bound to `path` itself or to a file under it; `root` tells the path's separator. */
function boundUnder(t: EditorTab, path: string, root: string): t is BoundTab {
  return t.filePath !== undefined && (t.filePath === path || isInside(t.filePath, path, root));
}

/** The tabs bound to `path` itself or to a file under it. */
export function tabsUnder(path: string, root: string): EditorTab[] {
  return tabsStore.get().tabs.filter((t) => boundUnder(t, path, root));
}

/** Changes every tab that `matches`. */
function rebindTabs<T extends EditorTab>(matches: (t: EditorTab) => t is T, change: (t: T) => EditorTab): void {
  tabsStore.set((s) => {
    let changed = false;
    const tabs = s.tabs.map((t) => {
      if (!matches(t)) return t;
      changed = true;
      return change(t);
    });
    return changed ? { ...s, tabs } : s;
  });
}

/** A file or folder renamed through the program: the tabs bound to it, or to files under it, follow. */
export function moveTabFiles(from: string, to: string, root: string): void {
  rebindTabs(
    (t) => boundUnder(t, from, root),
    (t) => {
      const filePath = to + t.filePath.slice(from.length);
      return { ...t, filePath, title: baseName(filePath, root) };
    },
  );
}

/** Marks a tab as of a file gone: it keeps its text, unsaved, but names no file, so Save asks where to put it. */
function detach({ filePath: _path, encoding: _encoding, stamp: _stamp, unread: _unread, ...t }: BoundTab): EditorTab {
  return { ...t, dirty: true, gone: true };
}

/**
 * A file or folder deleted through the program: its tabs keep their text,
 * marked as unsaved and as of a file gone, but no longer name a file, so that
 * Save asks where to put it instead of bringing the deleted file back.
 */
export function unbindTabFiles(path: string, root: string): void {
  rebindTabs((t) => boundUnder(t, path, root), detach);
}

/**
 * A file found gone from disk by another program's doing: its tabs go as after
 * a delete in the explorer. Only the tabs still bound to the version `stamp`
 * seen when the file was looked for: one saved there since has it back.
 */
export function markFileGone(path: string, stamp: string | undefined): void {
  rebindTabs((t): t is BoundTab => t.filePath === path && t.stamp === stamp, detach);
}
