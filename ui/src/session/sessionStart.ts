// The page's side of the editor session: restore at start, save after
// changes, flush at window close.
import { appWindow, invoke } from "../bridge";
import { warn, WARN } from "../lib/consoleWarnings";
import { installCloseFlow } from "./closeFlow";
import { sessionExtras, splitLayoutFrom, syncViewState } from "./sessionExtras";
import { SessionSaver } from "./sessionSaver";
import { onTypedText, restoreTabs, startWithSampleTab, syncTypedText, tabsStore } from "./tabStore";
import { NOTHING_RESTORED, type RestoreReport } from "./restoreToasts";
import type { RestoredSession } from "./types";

export type { RestoreReport };

/** Loads the last session into the stores; a failure starts as a first start. */
export async function restoreSession(): Promise<RestoreReport> {
  try {
    return applySession(await invoke("load_session"));
  } catch (e) {
    warn(WARN.sessionRestore, e);
    sessionExtras.set({ splitLayout: {}, viewStates: {}, sidebarOpen: null });
    startWithSampleTab();
    return NOTHING_RESTORED;
  }
}

function applySession(session: RestoredSession): RestoreReport {
  const tabs = session.tabs ?? [];
  sessionExtras.set({
    splitLayout: splitLayoutFrom(session.layout),
    viewStates: Object.fromEntries(tabs.filter((t) => t.viewState != null).map((t) => [t.id, t.viewState])),
    sidebarOpen: session.sidebarOpen ?? null,
  });
  if (tabs.length === 0) startWithSampleTab();
  else restoreTabs(tabs, session.activeTabId ?? null);
  return {
    dropped: session.dropped ?? [],
    detached: tabs.filter((t) => t.detached).map((t) => t.title),
    unread: tabs.flatMap((t) => (t.unread ? [{ title: t.title, reason: t.unread }] : [])),
    recovered: session.recovered ? tabs.length : 0,
  };
}

export const sessionSaver = new SessionSaver({
  invoke,
  snapshot: () => {
    syncTypedText();
    syncViewState();
    const { tabs, activeTabId } = tabsStore.get();
    const { splitLayout, viewStates, sidebarOpen } = sessionExtras.get();
    return { tabs, activeTabId, splitLayout, viewStates, sidebarOpen };
  },
  onError: (e) => warn(WARN.sessionSave, e),
});

/** Starts saving: tab changes, typed text and split-layout changes schedule a save; view states only ride along. */
export function startSessionSaving(): void {
  tabsStore.subscribe((next, prev) => {
    if (next.tabs !== prev.tabs || next.activeTabId !== prev.activeTabId) sessionSaver.schedule();
  });
  onTypedText(() => sessionSaver.schedule());
  sessionExtras.subscribe((next, prev) => {
    if (next.splitLayout !== prev.splitLayout) sessionSaver.schedule();
  });
  void installCloseFlow({
    onCloseRequested: appWindow.onCloseRequested,
    destroy: appWindow.destroy,
    close: appWindow.close,
    flush: () => sessionSaver.flush(),
  });
}
