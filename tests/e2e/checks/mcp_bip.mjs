// The BI Publisher tools through the real program's MCP server against the local pod stand-in, after the
// program has installed its own objects there: an SDK client lists the program's folder, downloads its
// data model and reads the SQL in the archive's listing, uploads a copy to a sandbox folder of the user's,
// runs a catalog report as csv with a parameter and deletes the copy. Deleting the program's folder and
// running its report are refused before anything reaches the pod.
import { createServer } from "node:net";
import { connectedClient } from "../../mcp-clients/clients.mjs";
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

const NICKNAME = "BIP pod";
const HOME = "/~ADMIN";
const OWN_FOLDER = `${HOME}/Velisto`;
const COPY = `${HOME}/Sandbox/Probe.xdm`;
const REPORT = "/Custom/Finance/Aging.xdo";

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The stand-in's requests so far, from its control route.
async function requestCount(fake) {
  return (await (await fetch(`${fake.control}/log`)).json()).requests.length;
}

export async function mcpBipChecks({ check, invoke, expectEqual, fakeBinary, dataDir }) {
  let fake = null;
  let client = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "mcp-bip.db", extra: ["--empty-catalog"], control: true });
    const pod = await ok(invoke, "create_connection", {
      input: connectionInput({ nickname: NICKNAME, baseUrl: fake.url, mcpBip: true }),
    });
    await ok(invoke, "ensure_velisto_objects", { connectionId: pod.id });
    await ok(invoke, "report_connection_status", { connectionId: pod.id, status: "connected" });
    await ok(invoke, "mcp_set_port", { port: await freePort() });
    await ok(invoke, "mcp_set_enabled", { enabled: true });
    const { url, token } = await ok(invoke, "mcp_status", {});
    client = await connectedClient({ base: url, token });
    const tool = async (name, args) => {
      const result = await client.callTool({ name, arguments: { connection: NICKNAME, ...args } });
      return { isError: result.isError === true, ...JSON.parse(result.content[0].text) };
    };

    await check("an assistant reads, copies, runs and deletes catalog objects through the BI Publisher tools", async () => {
      const listed = await tool("bip_list_folder", { folder: OWN_FOLDER });
      expectEqual([listed.isError, listed.items.map((i) => [i.name, i.type, i.path])], [false, [
        ["VelistoDM.xdm", "xdmz", `${OWN_FOLDER}/VelistoDM.xdm`],
        ["VelistoReport.xdo", "xdoz", `${OWN_FOLDER}/VelistoReport.xdo`],
      ]], "the program's folder");

      const model = await tool("bip_download", { path: `${OWN_FOLDER}/VelistoDM.xdm` });
      expectEqual([model.isError, model.is_zip, model.size > 0], [false, true, true], "download");
      const definition = model.files.find((f) => f.name === "_datamodel.xdm");
      if (!/<sql[^>]*>/i.test(definition?.text ?? "")) {
        throw new Error(`the data model's SQL should be in the listing: ${JSON.stringify(model.files)}`);
      }

      const uploaded = await tool("bip_upload", { path: COPY, object_type: "xdmz", content_base64: model.content_base64 });
      expectEqual([uploaded.isError, uploaded.uploaded, uploaded.path, uploaded.size], [false, true, COPY, model.size],
        "upload");
      const sandbox = await tool("bip_list_folder", { folder: `${HOME}/Sandbox` });
      expectEqual(sandbox.items.map((i) => i.path), [COPY], "the sandbox after the upload");

      const run = await tool("bip_run_report", {
        report: REPORT, output_format: " CSV ", parameters: { P_PERIOD: "2026-11", P_ORG: [101, 204] },
      });
      expectEqual([run.isError, run.output_format, run.text],
        [false, "csv", `REPORT,PARAMETER,VALUE\n${REPORT},P_ORG,101|204\n${REPORT},P_PERIOD,2026-11\n`], "csv run");

      const deleted = await tool("bip_delete", { path: COPY });
      expectEqual([deleted.isError, deleted.deleted], [false, true], "delete");
      const again = await tool("bip_delete", { path: COPY });
      expectEqual([again.isError, again.error], [true, "bip_failed"], "a second delete finds nothing");
    });

    await check("deleting the program's folder and running its report are refused before the pod hears of them", async () => {
      const before = await requestCount(fake);
      const folder = await tool("bip_delete", { path: "/~admin/velisto" });
      expectEqual([folder.isError, folder.error], [true, "path_not_allowed"], "the program's folder");
      const report = await tool("bip_run_report", { report: `${OWN_FOLDER}/VelistoReport.xdo`, output_format: "csv" });
      expectEqual([report.isError, report.error, report.message], [true, "path_not_allowed",
        "VelistoReport.xdo is one of Quorvane's own objects; run SQL with run_sql"], "the program's report");
      const escape = await tool("bip_upload", {
        path: `${HOME}/../Custom/X.xdm`, object_type: "xdmz", content_base64: Buffer.from("PK").toString("base64"),
      });
      expectEqual([escape.isError, escape.error], [true, "path_not_allowed"], "a path out of the folder");
      expectEqual(await requestCount(fake), before, "requests at the stand-in");
      const listed = await tool("bip_list_folder", { folder: OWN_FOLDER });
      expectEqual(listed.items.length, 2, "the program's objects are still there");
    });
  } finally {
    await client?.close().catch(() => {});
    await invoke("mcp_set_enabled", { enabled: false }).catch(() => {});
    fake?.stop();
  }
}
