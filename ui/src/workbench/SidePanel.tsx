// The side panel: the open section's label over its content. While folded it
// keeps the last shown section, so it doesn't go blank as it closes.
import { useEffect, useState, type ReactNode } from "react";
import { ExplorerSection } from "../explorer/ExplorerSection";
import { useShellLayout } from "../layout/layoutStore";
import { openSectionOf, shownSection, SIDE_SECTIONS, type SectionId } from "../layout/shellLayout";
import { McpSection } from "../mcp/McpSection";
import { ParamsSection } from "../params/ParamsSection";

const CONTENT: Record<SectionId, () => ReactNode> = {
  explorer: () => <ExplorerSection />,
  params: () => <ParamsSection />,
  mcp: () => <McpSection />,
};

export function SidePanel() {
  const open = openSectionOf(useShellLayout().layout);
  const [lastShown, setLastShown] = useState<SectionId | null>(null);
  useEffect(() => {
    if (open) setLastShown(open);
  }, [open]);
  const shown = shownSection(open, lastShown);
  const label = SIDE_SECTIONS.find((s) => s.id === shown)!.label;
  return (
    <section aria-label={label} className="flex h-full min-w-0 flex-col overflow-hidden rounded-shell bg-panel">
      <header className="shrink-0 px-3 pt-2.5 pb-1.5 text-[11px] font-semibold tracking-wide text-muted uppercase">
        {label}
      </header>
      <div className="min-h-0 flex-1 overflow-auto">{CONTENT[shown]()}</div>
    </section>
  );
}
