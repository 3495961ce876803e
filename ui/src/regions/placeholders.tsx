// Regions whose own components come later; each shows its name so the layout
// can be seen and tested in full until then.
import type { ReactNode } from "react";

function Placeholder({ name, children }: { name: string; children?: ReactNode }) {
  return (
    <div data-region={name} className="flex h-full min-h-0 flex-col p-3 text-xs text-faint">
      <span>{name}</span>
      {children}
    </div>
  );
}

/** Results, Messages, History and Terminal tabs. */
export function BottomPanel() {
  return (
    <section aria-label="Bottom panel" className="h-full overflow-hidden rounded-shell bg-panel">
      <Placeholder name="Results" />
    </section>
  );
}

/** The connections list, grouped by kind. */
export function ConnectionsPanel() {
  return (
    <section aria-label="Connections" className="flex h-full min-w-0 flex-col overflow-hidden rounded-shell bg-panel">
      <header className="shrink-0 px-3 pt-2.5 pb-1.5 text-[11px] font-semibold tracking-wide text-muted uppercase">
        Connections
      </header>
      <Placeholder name="Connections" />
    </section>
  );
}

/** The active tab's bind parameters. */
export function ParamsSection() {
  return <Placeholder name="Params" />;
}

/** The MCP server's switch, port and token. */
export function McpSection() {
  return <Placeholder name="MCP" />;
}

/** Run, Save, PL/SQL, Export and Format. */
export function Toolbar() {
  return (
    <div data-region="Toolbar" className="flex h-8 shrink-0 items-center border-b border-line px-3 text-xs text-faint">
      Toolbar
    </div>
  );
}

/** The catalog offer bar; shows nothing until its owner lands. */
export function CatalogOfferBar() {
  return null;
}
