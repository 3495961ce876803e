// The official conformance scenarios that apply to this server, run with the package's own command line
// against a running server (the token in the path, as these clients send no headers of their own).
// Exported for the checks against the real program; run directly, it starts the core test server given
// as its argument and checks that.
import { spawn } from "node:child_process";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { runIfMain, withTestServer } from "./test_server.mjs";

const cli = fileURLToPath(new URL("node_modules/@modelcontextprotocol/conformance/dist/index.js", import.meta.url));
const scenarios = ["server-initialize", "ping", "tools-list", "dns-rebinding-protection"];
const serverInfo = { "io.modelcontextprotocol/serverInfo": { name: "Quorvane", version: "0.5.6" } };

// What a check must report, by its id; every other check must succeed.
const expectations = {
  // Every result carries the server's information under `_meta`, ping's empty one included (the
  // protocol lets any result carry `_meta`); the scenario takes an empty result to be `{}` and nothing
  // else, so it reports this one failure and no other.
  ping: (check) =>
    check.status === "FAILURE" &&
    check.errorMessage === "Expected empty object {} response" &&
    JSON.stringify(check.details) === JSON.stringify({ result: { _meta: serverInfo } }),
  // The foreign Host is refused by the Host check, which comes before the Origin test.
  "localhost-host-rebinding-rejected": (check) =>
    check.status === "SUCCESS" &&
    check.details.statusCode === 403 &&
    check.details.body?.error?.message === "host not allowed: this server only answers local callers",
};

function runScenario(url, scenario, outputDir) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [cli, "server", "--url", url, "--scenario", scenario, "-o", outputDir], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    child.once("error", reject);
    child.once("close", () => resolve(output));
  });
}

async function scenarioChecks(url, scenario) {
  const outputDir = await mkdtemp(join(tmpdir(), "qv-conformance-"));
  try {
    const output = await runScenario(url, scenario, outputDir);
    const folder = (await readdir(outputDir)).find((name) => name.startsWith(`server-${scenario}-`));
    if (!folder) throw new Error(`${scenario}: no results were written\n${output}`);
    const checks = JSON.parse(await readFile(join(outputDir, folder, "checks.json"), "utf8"));
    if (checks.length === 0) throw new Error(`${scenario}: the scenario made no check\n${output}`);
    return checks;
  } finally {
    await rm(outputDir, { recursive: true, force: true });
  }
}

export async function conformanceChecks({ base, token }) {
  const url = `${base}/mcp/${encodeURIComponent(token)}`;
  for (const scenario of scenarios) {
    for (const check of await scenarioChecks(url, scenario)) {
      const expected = expectations[check.id] ?? ((c) => c.status === "SUCCESS");
      if (!expected(check)) throw new Error(`${scenario}: unexpected report ${JSON.stringify(check, null, 2)}`);
    }
  }
}

runIfMain(import.meta, () =>
  withTestServer(process.argv[2], async (server) => {
    await conformanceChecks(server);
    console.log(`the conformance scenarios accept the server: ${scenarios.join(", ")}`);
  }),
);
