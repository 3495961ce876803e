// The MCP server's status as every MCP command answers it.

export type McpStatus = {
  enabled: boolean;
  running: boolean;
  port: number;
  token: string | null;
  url: string | null;
  error: string | null;
};
