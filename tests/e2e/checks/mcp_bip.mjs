// The BI Publisher tools through the real program's MCP server against the local pod stand-in, after the
// program has installed its own objects there: an SDK client lists the program's folder, downloads its
// data model and reads the SQL in the archive's listing, uploads a copy to a sandbox folder of the user's,
// runs a catalog report as csv with a parameter and deletes the copy. Deleting the program's folder and
// running its report are refused before anything reaches the pod. Downloads saved while another process
// swaps their folder for a link to ~/.ssh and back never land there, and save_to never names a dot-folder
// or replaces a program.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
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

// Swaps the folder argv[1] for a link to argv[2] and back until it is killed; each step on its own, so a
// step that fails (the folder missing for a moment) never stops the swapping.
const SWAPPER = `const fs = require("node:fs");
const [folder, target] = process.argv.slice(1);
const real = folder + ".real";
for (;;) {
  for (const step of [() => fs.renameSync(folder, real), () => fs.symlinkSync(target, folder),
                      () => fs.unlinkSync(folder), () => fs.renameSync(real, folder)]) {
    try { step(); } catch {}
  }
}`;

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

    await check("save_to never lands in a dot-folder, through a folder swapped for a link or by name, nor replaces a program", async () => {
      const work = mkdtempSync(join(tmpdir(), "qv-bip-saves-"));
      const secret = join(dataDir, "home", ".ssh");
      mkdirSync(secret, { recursive: true });
      const out = join(work, "out");
      mkdirSync(out);
      const model = { path: `${OWN_FOLDER}/VelistoDM.xdm` };
      const swapper = spawn(process.execPath, ["-e", SWAPPER, out, secret], { stdio: "ignore" });
      let saved = 0;
      try {
        for (let i = 0; i < 300; i++) {
          const reply = await tool("bip_download", { ...model, save_to: join(out, `model-${i}.xdmz`) });
          if (!reply.isError) saved++;
          else if (!["path_not_allowed", "io_error"].includes(reply.error)) {
            throw new Error(`save ${i}: ${reply.error} ${reply.message}`);
          }
        }
      } finally {
        swapper.kill("SIGKILL");
        await once(swapper, "exit");
      }
      expectEqual(readdirSync(secret), [], "what landed in ~/.ssh");
      if (saved === 0) throw new Error("no save went through while the folder was swapped");

      const hooks = join(work, "repo", ".git", "hooks");
      mkdirSync(hooks, { recursive: true });
      const program = join(work, "bin", "deploy");
      mkdirSync(join(work, "bin"));
      writeFileSync(program, "#!/bin/sh\n");
      chmodSync(program, 0o755);
      for (const [saveTo, message] of [
        [join(hooks, "post-checkout"), "`save_to` names a folder or file whose name starts with a dot"],
        [join(dataDir, "home", ".config", "autostart", "run.desktop"), "`save_to` points into a dot-folder of the home folder"],
        [program, "`save_to` is an executable file, which assistants may not replace"],
      ]) {
        const refused = await tool("bip_download", { ...model, save_to: saveTo });
        expectEqual([refused.isError, refused.error, refused.message], [true, "path_not_allowed", message], saveTo);
      }
      expectEqual([readdirSync(hooks), readFileSync(program, "utf8")], [[], "#!/bin/sh\n"], "the refused targets");

      // What an assistant saves never carries an execute bit.
      const fresh = join(work, "bin", "model.xdmz");
      const written = await tool("bip_download", { ...model, save_to: fresh });
      expectEqual([written.isError, written.saved_to, statSync(fresh).mode & 0o111], [false, fresh, 0], "a new save");
      rmSync(work, { recursive: true, force: true });
    });
  } finally {
    await client?.close().catch(() => {});
    await invoke("mcp_set_enabled", { enabled: false }).catch(() => {});
    fake?.stop();
  }
}
