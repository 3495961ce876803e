// Regions whose own components come later; each shows its name so the layout
// can be seen and tested in full until then.
import type { ReactNode } from "react";
import { activate, statusOf, useConnections } from "../connections/connectionsStore";
import { statusLabel, statusText } from "../connections/status";
import { StatusGlyph } from "../ui/StatusGlyph";
import { Tip } from "../ui/Tooltip";

function Placeholder({ name, children }: { name: string; children?: ReactNode }) {
  return (
    <div data-region={name} className="flex h-full min-h-0 flex-col p-3 text-xs text-faint">
      <span>{name}</span>
      {children}
    </div>
  );
}

/**
 * The connections list, grouped by kind. Until the panel itself lands, a plain
 * list: a click makes a connection active and checks it.
 */
export function ConnectionsPanel() {
  const state = useConnections();
  return (
    <section aria-label="Connections" className="flex h-full min-w-0 flex-col overflow-hidden rounded-shell bg-panel">
      <header className="shrink-0 px-3 pt-2.5 pb-1.5 text-[11px] font-semibold tracking-wide text-muted uppercase">
        Connections
      </header>
      <div data-region="Connections" className="flex min-h-0 flex-col gap-0.5 overflow-auto px-1.5 text-xs">
        {state.connections.map((c) => {
          const status = statusOf(c, state);
          return (
            <Tip key={c.id} label={`${c.nickname}: ${statusText(status)}`}>
              <button
                type="button"
                aria-pressed={c.id === state.activeId}
                className="flex items-center gap-2 rounded px-2 py-1 text-left hover:bg-raised aria-pressed:bg-raised"
                onClick={() => void activate(c.id).catch(() => {})}
              >
                <StatusGlyph kind={status.kind} label={statusLabel(status)} />
                <span className="truncate">{c.nickname}</span>
              </button>
            </Tip>
          );
        })}
      </div>
    </section>
  );
}

/** The MCP server's switch, port and token. */
export function McpSection() {
  return <Placeholder name="MCP" />;
}

/** The terminal of the bottom panel. */
export function TerminalPanel() {
  return <Placeholder name="Terminal" />;
}

/** The catalog offer bar; shows nothing until its owner lands. */
export function CatalogOfferBar() {
  return null;
}
