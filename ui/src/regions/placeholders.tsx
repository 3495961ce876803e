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

/** The MCP server's switch, port and token. */
export function McpSection() {
  return <Placeholder name="MCP" />;
}
