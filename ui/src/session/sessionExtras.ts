// Session data besides the tabs: the split-layout map, the editors' view
// states and sidebarOpen (handed back to the back end unchanged).
import { createStore } from "../lib/store";
import type { SplitLayoutMap } from "./types";

export type SessionExtras = {
  splitLayout: SplitLayoutMap;
  viewStates: Record<string, unknown>;
  sidebarOpen: boolean | null;
};

export const sessionExtras = createStore<SessionExtras>({ splitLayout: {}, viewStates: {}, sidebarOpen: null });

/** Keeps only the entries a split component can have written: JSON texts. */
export function splitLayoutFrom(stored: unknown): SplitLayoutMap {
  const map: SplitLayoutMap = {};
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return map;
  for (const [key, value] of Object.entries(stored)) if (typeof value === "string") map[key] = value;
  return map;
}

/** The storage adapter through which the split component keeps its sizes in the session. */
export const splitLayoutStorage = {
  getItem: (key: string): string | null => sessionExtras.get().splitLayout[key] ?? null,
  setItem: (key: string, value: string): void => {
    sessionExtras.set((s) => ({ ...s, splitLayout: { ...s.splitLayout, [key]: value } }));
  },
};

export function setViewState(tabId: string, viewState: unknown): void {
  if (movedView?.tabId === tabId) movedView = null;
  sessionExtras.set((s) => ({ ...s, viewStates: { ...s.viewStates, [tabId]: viewState } }));
}

// The shown editor's view (carets, scroll) moves on every key: it is read only when something needs it
// (a save of the session, another tab shown), so a key does not copy it.
let movedView: { tabId: string; read: () => unknown } | null = null;

/** The shown tab's view moved; `read` gives it while the editor still shows that tab. */
export function noteViewMoved(tabId: string, read: () => unknown): void {
  if (movedView && movedView.tabId !== tabId) syncViewState();
  movedView = { tabId, read };
}

/** Puts the view noted as moved into the view states; call before reading them, and before the editor goes. */
export function syncViewState(): void {
  const moved = movedView;
  if (moved) setViewState(moved.tabId, moved.read());
}
