// One button per tab, "+" for a new query, and the connections panel's fold
// button at the right end.
import { PanelRight, Plus } from "lucide-react";
import { layoutActions, useShellLayout } from "../layout/layoutStore";
import { newTab, selectTab, useTabs } from "../session/tabStore";
import { Tip } from "../ui/Tooltip";

export function TabStrip() {
  const { tabs, activeTabId } = useTabs();
  const unfolded = !useShellLayout().layout.connectionsCollapsed;
  const foldLabel = unfolded ? "Collapse the Connections section" : "Expand the Connections section";
  return (
    <div className="flex h-9 shrink-0 items-stretch border-b border-line">
      <div role="tablist" aria-label="Query tabs" className="flex min-w-0 flex-1 items-stretch overflow-x-auto">
        {tabs.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={tab.id === activeTabId}
            className="flex shrink-0 items-center gap-1.5 border-r border-line px-3 text-xs text-muted aria-selected:bg-raised aria-selected:text-fg"
            onClick={() => selectTab(tab.id)}
          >
            {tab.title}
            {tab.dirty && <span aria-label="Unsaved changes" className="size-1.5 rounded-full bg-muted" />}
          </button>
        ))}
        <Tip label="New query">
          <button type="button" aria-label="New query" className="px-2 text-muted hover:text-fg" onClick={newTab}>
            <Plus className="size-3.5" />
          </button>
        </Tip>
      </div>
      <Tip label={foldLabel}>
        <button
          type="button"
          aria-label={foldLabel}
          aria-pressed={unfolded}
          className="px-2.5 text-muted hover:text-fg aria-pressed:text-fg"
          onClick={() => layoutActions.setConnectionsCollapsed(unfolded)}
        >
          <PanelRight className="size-4" />
        </button>
      </Tip>
    </div>
  );
}
