// The upper half of the centre column: tab strip, offer bar, toolbar and the
// active tab's editor, or the empty state when no tab is active.
import { CatalogOfferBar, Toolbar } from "../regions/placeholders";
import { editTabText, newTab, useTabs } from "../session/tabStore";
import { TabStrip } from "./TabStrip";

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
  const { tabs, activeTabId } = useTabs();
  const active = tabs.find((t) => t.id === activeTabId);
  return (
    <section aria-label="Editor" className="flex h-full flex-col overflow-hidden rounded-shell bg-panel">
      <TabStrip />
      <CatalogOfferBar />
      {active ? (
        <>
          <Toolbar />
          {/* Stands in for the code editor until it lands. */}
          <textarea
            key={active.id}
            aria-label="SQL editor"
            data-region="Editor"
            spellCheck={false}
            className="min-h-0 flex-1 resize-none bg-transparent p-3 font-mono text-[13px] leading-5 outline-none"
            value={active.sql}
            onChange={(e) => editTabText(active.id, e.target.value)}
          />
        </>
      ) : (
        <EmptyState />
      )}
    </section>
  );
}
