// The program's MCP server switched on at a free port, with the official SDK client connected to it:
// `tool` calls a tool and gives its structured answer with `isError`; `close` ends the client and
// switches the server off.
import { connectedClient } from "../../mcp-clients/clients.mjs";
import { freePort } from "../webdriver.mjs";
import { ok } from "./support.mjs";

export async function startMcpSession(invoke) {
  await ok(invoke, "mcp_set_port", { port: await freePort() });
  const { url, token } = await ok(invoke, "mcp_set_enabled", { enabled: true });
  const client = await connectedClient({ base: url, token });
  return {
    tool: async (name, args) => {
      const result = await client.callTool({ name, arguments: args });
      return { isError: result.isError === true, ...result.structuredContent };
    },
    close: async () => {
      await client.close().catch(() => {});
      await invoke("mcp_set_enabled", { enabled: false });
    },
  };
}
