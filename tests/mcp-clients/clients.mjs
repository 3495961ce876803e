// The official MCP SDK clients against a running server: the handshake-era client (1.x) and the current
// line (2.x) in its legacy, auto and pinned modes, with the token in the header, the path or the query.
// Exported for the checks against the real program; run directly, it starts the core test server given
// as its argument and checks that.
import { Client as LegacyClient } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport as LegacyTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { Client, StreamableHTTPClientTransport } from "@modelcontextprotocol/client";
import { Validator } from "@seriousme/openapi-schema-validator";
import { runIfMain, withTestServer } from "./test_server.mjs";

function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

const bearer = (token) => ({ requestInit: { headers: { Authorization: `Bearer ${token}` } } });
const quiet = { debug() {}, info() {}, warn() {}, error() {} };

async function legacyChecks(base, token, toolNames) {
  const client = new LegacyClient({ name: "legacy-check", version: "1.0.0" });
  const transport = new LegacyTransport(new URL(`${base}/mcp`), bearer(token));
  await client.connect(transport);
  expectEqual(transport.protocolVersion, "2025-11-25", "legacy negotiated version");
  expectEqual(client.getServerVersion(), { name: "Quorvane", version: "0.5.6" }, "legacy server info");
  if (!transport.sessionId || !/^[0-9a-f]{32}$/.test(transport.sessionId))
    throw new Error(`legacy session id: ${transport.sessionId}`);
  const listed = await client.listTools();
  expectEqual(
    listed.tools.map((tool) => tool.name),
    toolNames,
    "legacy tools/list",
  );
  await client.ping();
  let refused;
  try {
    await client.callTool({ name: "no_such_tool", arguments: {} });
  } catch (error) {
    refused = error;
  }
  expectEqual(refused?.code, -32602, "an unknown tool's error code");
  await transport.terminateSession();
  await client.close();
}

async function modernChecks(base, token, toolNames, mode, url = `${base}/mcp`, options = bearer(token)) {
  const client = new Client({ name: "modern-check", version: "1.0.0" }, { versionNegotiation: { mode }, logger: quiet });
  const transport = new StreamableHTTPClientTransport(new URL(url), options);
  await client.connect(transport);
  const version = client.getNegotiatedProtocolVersion();
  const listed = await client.listTools();
  expectEqual(
    listed.tools.map((tool) => tool.name),
    toolNames,
    `tools/list (${JSON.stringify(mode)})`,
  );
  // A call the server's header checks accept: it reaches the dispatcher, whatever the tool answers.
  const called = await client.callTool({ name: "list_connections", arguments: {} });
  if (!Array.isArray(called.content)) throw new Error(`tools/call answered ${JSON.stringify(called)}`);
  await client.close();
  return version;
}

// Every client check against the server at `base`; each client must list the tools the REST listing names.
export async function sdkClientChecks({ base, token }) {
  const listing = await fetch(`${base}/api/tools`, { headers: { Authorization: `Bearer ${token}` } });
  const toolNames = (await listing.json()).tools.map((tool) => tool.name);
  await legacyChecks(base, token, toolNames);
  expectEqual(await modernChecks(base, token, toolNames, { pin: "2026-07-28" }), "2026-07-28", "pinned version");
  expectEqual(await modernChecks(base, token, toolNames, "auto"), "2026-07-28", "auto chooses the current era");
  const legacyMode = await modernChecks(base, token, toolNames, "legacy");
  expectEqual(legacyMode, "2025-11-25", "legacy mode of the current client");
  // The token in the path, then in the query, with no Authorization header.
  await modernChecks(base, token, toolNames, "auto", `${base}/mcp/${encodeURIComponent(token)}`, {});
  await modernChecks(base, token, toolNames, "auto", `${base}/mcp?token=${encodeURIComponent(token)}`, {});
}

// A client of the current line, connected to the server at `base` with the token in the header; the
// caller closes it.
export async function connectedClient({ base, token }) {
  const client = new Client({ name: "tool-check", version: "1.0.0" }, { logger: quiet });
  await client.connect(new StreamableHTTPClientTransport(new URL(`${base}/mcp`), bearer(token)));
  return client;
}

// One tools/call through each generation's client: the handshake-era client, then the current client
// pinned to the current revision; their results in that order.
export async function callToolInBothEras({ base, token }, name, args) {
  const legacy = new LegacyClient({ name: "legacy-call", version: "1.0.0" });
  const legacyTransport = new LegacyTransport(new URL(`${base}/mcp`), bearer(token));
  await legacy.connect(legacyTransport);
  const first = await legacy.callTool({ name, arguments: args });
  await legacyTransport.terminateSession();
  await legacy.close();

  const current = new Client({ name: "current-call", version: "1.0.0" },
    { versionNegotiation: { mode: { pin: "2026-07-28" } }, logger: quiet });
  await current.connect(new StreamableHTTPClientTransport(new URL(`${base}/mcp`), bearer(token)));
  const second = await current.callTool({ name, arguments: args });
  await current.close();
  return [first, second];
}

// The OpenAPI document validates against the official 3.1 schema and holds no token.
export async function openApiChecks({ base, token }) {
  const text = await (await fetch(`${base}/openapi.json`)).text();
  if (text.includes(token)) throw new Error("the OpenAPI document holds the token");
  const described = await (await fetch(`${base}/`)).text();
  if (described.includes(token)) throw new Error("the self-description holds the token");
  const validator = new Validator();
  const result = await validator.validate(JSON.parse(text));
  if (!result.valid) throw new Error(`OpenAPI document invalid: ${JSON.stringify(result.errors).slice(0, 2000)}`);
  expectEqual(validator.version, "3.1", "OpenAPI version");
}

runIfMain(import.meta, () =>
  withTestServer(process.argv[2], async (server) => {
    await sdkClientChecks(server);
    await openApiChecks(server);
    console.log("the SDK clients and the OpenAPI validator accept the server");
  }),
);
