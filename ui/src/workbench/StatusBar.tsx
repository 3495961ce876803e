// The status bar: the MCP indicator only.
import { useMcp } from "../mcp/mcpStore";
import { StatusGlyph } from "../ui/StatusGlyph";

export function StatusBar() {
  const running = useMcp().status?.running === true;
  return (
    <footer className="flex h-6 shrink-0 items-center gap-1.5 px-3 text-xs text-muted">
      <StatusGlyph kind={running ? "connected" : "error"} label={running ? "MCP running" : "MCP not running"} />
      <span>MCP</span>
    </footer>
  );
}
