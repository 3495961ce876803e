// The MCP server's status as the page last heard it; the status bar shows
// whether it runs, the MCP section shows the rest.
import { errorText, invoke } from "../bridge";
import { createStore, useStore } from "../lib/store";

export type McpStatus = {
  enabled: boolean;
  running: boolean;
  port: number;
  token: string | null;
  url: string | null;
  error: string | null;
};

type McpState = { status: McpStatus | null; error: string | null };

export const mcpStore = createStore<McpState>({ status: null, error: null });

export function useMcp(): McpState {
  return useStore(mcpStore);
}

export async function loadMcpStatus(): Promise<void> {
  try {
    mcpStore.set({ status: await invoke("mcp_status"), error: null });
  } catch (e) {
    mcpStore.set((s) => ({ ...s, error: errorText(e) }));
  }
}
