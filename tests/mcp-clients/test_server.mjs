// Runs a check against the core test server (tests/mcp/mcp_test_server, the MCP server on the fake
// backend): starts it, hands the check its base URL and token, and stops it when the check ends.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export async function withTestServer(program, check) {
  const server = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once("line", resolve);
    server.once("exit", (code) => reject(new Error(`the test server ended with ${code}`)));
  });
  const [port, token] = line.split(" ");
  try {
    await check({ base: `http://127.0.0.1:${port}`, token });
  } finally {
    server.stdin.end();
  }
}

// Runs `main` when the module is the program node was started with, and exits 1 on its failure.
export function runIfMain(meta, main) {
  if (meta.url !== `file://${process.argv[1]}`) return;
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
