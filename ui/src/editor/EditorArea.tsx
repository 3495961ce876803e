// The upper half of the centre column: tab strip, offer bar, toolbar and the
// active tab's editor, or the empty state when no tab is active.
import { lazy, Suspense } from "react";
import { CatalogOfferBar } from "../catalog/CatalogOfferBar";
import { activeTab, newTab, useTabs } from "../session/tabStore";
import { Toolbar } from "../toolbar/Toolbar";
import { EditorLoading, useEditorAreaDrawn } from "./editorComing";
import { TabStrip } from "./TabStrip";

// The code editor is loaded after the page's first commands, so start-up does not wait for it.
const CodeEditor = lazy(() => import("./CodeEditor").then((m) => ({ default: m.CodeEditor })));

function EmptyState() {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 text-center">
      <p className="text-sm font-medium">No open queries</p>
      <p className="text-xs text-muted">Open a query tab to start writing SQL.</p>
      <button
        type="button"
        className="mt-1 rounded-md border border-line px-3 py-1 text-xs hover:bg-raised"
        onClick={newTab}
      >
        New query
      </button>
    </div>
  );
}

export function EditorArea() {
  const active = activeTab(useTabs());
  useEditorAreaDrawn();
  return (
    <section aria-label="Editor" className="flex h-full flex-col overflow-hidden rounded-shell bg-panel">
      <TabStrip />
      <CatalogOfferBar />
      {active ? (
        <>
          <Toolbar tab={active} />
          <Suspense fallback={<EditorLoading />}>
            <CodeEditor tab={active} />
          </Suspense>
        </>
      ) : (
        <EmptyState />
      )}
    </section>
  );
}
