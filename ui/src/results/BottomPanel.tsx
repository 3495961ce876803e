// The bottom panel: Results, Messages, History and Terminal for the active
// tab. The terminal stays mounted while another tab is shown so it keeps running.
import { Tabs } from "radix-ui";
import { useState } from "react";
import { HistoryPanel } from "../history/HistoryPanel";
import { useTabRun, useTabRunValue } from "../run/runStore";
import { useActiveTabId } from "../session/tabStore";
import { TerminalPanel } from "../terminal/TerminalPanel";
import { MessagesView, ResultsView } from "./ResultsView";

const TABS = ["Results", "Messages", "History", "Terminal"] as const;
type PanelTab = (typeof TABS)[number];

// Each tab's content reads the run state itself: a further page redraws the results, not the panel.
function Results({ tabId }: { tabId: string | null }) {
  return <ResultsView run={useTabRun(tabId)} tabId={tabId} />;
}

function Messages({ tabId }: { tabId: string | null }) {
  return <MessagesView run={useTabRun(tabId)} />;
}

function History({ tabId }: { tabId: string | null }) {
  const pageSize = useTabRunValue(tabId, (run) => (run.status === "success" && run.result ? run.result.maxRows : 20));
  return <HistoryPanel pageSize={pageSize} />;
}

export function BottomPanel() {
  const [shown, setShown] = useState<PanelTab>("Results");
  const activeTabId = useActiveTabId();
  return (
    <section aria-label="Bottom panel" className="h-full overflow-hidden rounded-shell bg-panel">
      <Tabs.Root value={shown} onValueChange={(v) => setShown(v as PanelTab)} className="flex h-full flex-col">
        <Tabs.List aria-label="Bottom panel tabs" className="flex h-8 shrink-0 items-stretch gap-1 border-b border-line px-2">
          {TABS.map((t) => (
            <Tabs.Trigger
              key={t}
              value={t}
              className="border-b-2 border-transparent px-2 text-xs text-muted data-[state=active]:border-accent data-[state=active]:text-fg"
            >
              {t}
            </Tabs.Trigger>
          ))}
        </Tabs.List>
        <Tabs.Content value="Results" className="min-h-0 flex-1 outline-none">
          <Results tabId={activeTabId} />
        </Tabs.Content>
        <Tabs.Content value="Messages" className="min-h-0 flex-1 overflow-auto outline-none">
          <Messages tabId={activeTabId} />
        </Tabs.Content>
        <Tabs.Content value="History" className="min-h-0 flex-1 outline-none">
          <History tabId={activeTabId} />
        </Tabs.Content>
        <Tabs.Content forceMount value="Terminal" className="min-h-0 flex-1 outline-none data-[state=inactive]:hidden">
          <TerminalPanel />
        </Tabs.Content>
      </Tabs.Root>
    </section>
  );
}
