// The MCP server's status as the page last heard it, and the panel's three
// changes; the status bar shows whether it runs, the MCP section the rest.
// Every answer of the back end replaces the status, so both follow it.
import { errorText, invoke } from "../bridge";
import { createStore, useStore } from "../lib/store";
import type { McpStatus } from "./records";

type McpState = { status: McpStatus | null; error: string | null; busy: boolean };

export const mcpStore = createStore<McpState>({ status: null, error: null, busy: false });

export function useMcp(): McpState {
  return useStore(mcpStore);
}

/** Reads the status again; a failure keeps the text to show. */
export async function loadMcpStatus(): Promise<void> {
  try {
    const status = await invoke("mcp_status");
    mcpStore.set((s) => ({ ...s, status, error: null }));
  } catch (e) {
    mcpStore.set((s) => ({ ...s, error: errorText(e) }));
  }
}

async function change(run: () => Promise<McpStatus>): Promise<void> {
  mcpStore.set((s) => ({ ...s, busy: true }));
  try {
    const status = await run();
    mcpStore.set((s) => ({ ...s, status, error: null, busy: false }));
  } catch (e) {
    mcpStore.set((s) => ({ ...s, error: errorText(e), busy: false }));
  }
}

export const setMcpEnabled = (enabled: boolean) => change(() => invoke("mcp_set_enabled", { enabled }));
export const setMcpPort = (port: number) => change(() => invoke("mcp_set_port", { port }));
export const regenerateMcpToken = () => change(() => invoke("mcp_regenerate_token"));
