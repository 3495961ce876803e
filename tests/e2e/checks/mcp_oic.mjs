// The Integration Cloud tools through the real program's MCP server against the local instance stand-in:
// the page confirms the connection, then an SDK client lists integrations, describes the worked flow (by
// its code, and by the id the list gives), exports it to a file, reads a lookup with its rows, finds a failed run by its tracked value and submits
// an integration, whose one schedule job the stand-in records with the body the program sent; an archive
// that lies about its sizes is refused quickly and small, and a zip bomb the flow never reads is left packed.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { connectedClient } from "../../mcp-clients/clients.mjs";
import { deflated, zeros, zipByHand } from "../../support/zip_by_hand.mjs";
import { freePort } from "../webdriver.mjs";
import { connectionInput, ok, startFakeOracle } from "./support.mjs";
import { PREFIX } from "./ui_workbench.mjs";

const NAME = "Assistant integrations";
// The worked archive's description, written by hand (the flow reader's unit test holds it too).
const WORKED_FLOW = JSON.parse(readFileSync(new URL("../../oic/worked_flow.json", import.meta.url), "utf8"));

// The member names of a ZIP file, read from its central directory; throws when it is not one.
function zipMemberNames(bytes) {
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) throw new Error("no end of central directory");
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const names = [];
  for (let i = 0; i < count; i++) {
    if (bytes.readUInt32LE(at) !== 0x02014b50) throw new Error(`no central directory entry ${i}`);
    const nameLength = bytes.readUInt16LE(at + 28);
    names.push(bytes.toString("utf8", at + 46, at + 46 + nameLength));
    at += 46 + nameLength + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
  }
  return names;
}

// A figure of /proc/<pid>/status in KiB.
function statusKiB(pid, field) {
  return Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}

export async function mcpOicChecks({ check, driver, invoke, expectEqual, until, fakeBinary, dataDir, programPid }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  const rowGlyph = () => inPage(`const b = [...document.querySelectorAll("button[aria-pressed]")]
      .find((x) => qv.text(x.querySelector("span") ?? x) === args[0]);
    return b ? b.querySelector("[role=img]")?.getAttribute("aria-label") ?? "" : null;`, NAME);
  let fake = null;
  let client = null;
  let created = null;
  const exportDir = mkdtempSync(join(tmpdir(), "qv-e2e-oic-export-"));
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "mcp-oic.db", control: true });
    const tool = async (name, args) => {
      const result = await client.callTool({ name, arguments: args });
      return { isError: result.isError === true, ...result.structuredContent };
    };

    await check("the page confirms an Integration Cloud connection that assistants may use", async () => {
      created = await ok(invoke, "create_connection", {
        input: connectionInput({ nickname: NAME, baseUrl: fake.url, kind: "oic", mcpOic: true }),
      });
      // The page reloads its list on this event, as after a change made elsewhere.
      await ok(invoke, "__test_emit", { name: "connections://changed", payload: "" });
      await until("the panel to list it", async () => (await rowGlyph()) !== null);
      await inPage(`const b = [...document.querySelectorAll("button[aria-pressed]")]
          .find((x) => qv.text(x.querySelector("span") ?? x) === args[0]);
        b.click();`, NAME);
      await until("the probe to confirm it", async () => (await rowGlyph()) === "Connected");
      await ok(invoke, "mcp_set_port", { port: await freePort() });
      const { url, token } = await ok(invoke, "mcp_set_enabled", { enabled: true });
      client = await connectedClient({ base: url, token });
      await until("the server to see it connected", async () =>
        (await tool("list_connections", {})).connections?.find((c) => c.name === NAME)?.status === "connected");
    });

    await check("an assistant lists integrations and reads the worked flow of the active version", async () => {
      const listed = await tool("oic_list_integrations", { connection: NAME });
      expectEqual([listed.isError, listed.complete, listed.count], [false, true, 6], "list answer");
      expectEqual(listed.integrations.map((i) => [i.id, i.status]), [
        ["HELLO_WORLD|01.00.0000", "ACTIVATED"], ["ORDER_SYNC|01.02.0000", "ACTIVATED"],
        ["ORDER_SYNC|01.01.0000", "CONFIGURED"], ["ORDER_SYNC|01.00.0000", "INPROGRESS"],
        ["INVOICE_IMPORT|01.00.0000", "CONFIGURED"], ["INVOICE_IMPORT|02.00.0000", "ACTIVATED"],
      ], "integrations in the instance's order");

      const described = await tool("oic_describe_flow", { connection: NAME, integration: "ORDER_SYNC" });
      expectEqual(described.isError, false, "describe refused");
      expectEqual(described, {
        isError: false, connection: NAME, integration: "ORDER_SYNC|01.02.0000",
        other_versions: [{ status: "CONFIGURED", version: "01.01.0000" }, { status: "INPROGRESS", version: "01.00.0000" }],
        status: "ACTIVATED", version: "01.02.0000", version_source: "default_active", flow: WORKED_FLOW,
      }, "the description under its version header");
    });

    await check("an assistant passes an id from the list on to read that version's flow", async () => {
      const listed = await tool("oic_list_integrations", { connection: NAME, filter: "order" });
      const id = listed.integrations.find((i) => i.status === "ACTIVATED")?.id;
      expectEqual(id, "ORDER_SYNC|01.02.0000", "the listed id");
      const described = await tool("oic_describe_flow", { connection: NAME, integration: id });
      expectEqual([described.isError, described.integration, described.version_source, described.flow],
        [false, id, "requested", WORKED_FLOW], "the flow of the listed version");
      const contradicted = await tool("oic_describe_flow", { connection: NAME, integration: id, version: "01.01.0000" });
      expectEqual([contradicted.isError, contradicted.error], [true, "invalid_arguments"], "a contradicting version");
    });

    await check("an assistant exports the integration to a file that opens as a ZIP", async () => {
      const file = join(exportDir, "ORDER_SYNC.iar");
      const exported = await tool("oic_export_integration", { connection: NAME, integration: "ORDER_SYNC", save_to: file });
      expectEqual([exported.isError, exported.file, exported.version], [false, file, "01.02.0000"], "export answer");
      const bytes = readFileSync(file);
      expectEqual(exported.sizeBytes, bytes.length, "the size reported");
      const names = zipMemberNames(bytes);
      if (!names.includes("icspackage/project/ORDER_SYNC_01.00.0000/PROJECT-INF/project.xml"))
        throw new Error(`no project.xml among ${names.join(", ")}`);
    });

    await check("an assistant reads lookups with their rows and finds a failed run by its tracked value", async () => {
      // Exported as a ZIP, as a bare CSV file and as a bare domain value map document.
      const expected = {
        ORDER_STATUS: [{ ERP: "ENTERED", SHOP: "new" }, { ERP: "BOOKED", SHOP: "paid" }, { ERP: "CLOSED", SHOP: "shipped" }],
        CURRENCY_MAP: [{ ERP: "EUR", ISO: "EUR", SYMBOL: "\u20ac" }, { ERP: "USD", ISO: "USD", SYMBOL: "$" }],
        REGION_MAP: [{ COUNTRY: "DE", REGION: "EU" }, { COUNTRY: "US", REGION: "AMER" }],
      };
      for (const [name, rows] of Object.entries(expected)) {
        const read = await tool("oic_get_lookup", { connection: NAME, lookup: name });
        expectEqual([read.isError, read.complete, read.lookup.rowCount, read.lookup.rows],
          [false, true, rows.length, rows], `${name} with its rows`);
      }
      const runs = await tool("oic_list_instances", { connection: NAME, status: "FAILED", primary_value: "ORD-2" });
      expectEqual([runs.isError, runs.count], [false, 1], "runs answer");
      expectEqual([runs.instances[0].id, runs.instances[0].status, runs.instances[0].primaryValue],
        ["run-1002", "FAILED", "ORD-2"], "the failed run");
    });

    await check("an assistant submits an integration; the instance receives one job with the sorted body", async () => {
      const submitted = await tool("oic_submit_integration", {
        connection: NAME, integration: "INVOICE_IMPORT", parameters: { runDate: "2026-03-31", batch: 7 },
      });
      expectEqual([submitted.isError, submitted.submitted, submitted.integration, submitted.response?.status],
        [false, true, "INVOICE_IMPORT|02.00.0000", "SUBMITTED"], "submit answer");
      const { oicJobs } = await (await fetch(`${fake.control}/log`)).json();
      expectEqual(oicJobs.map((j) => [j.integration, JSON.parse(j.body)]), [["INVOICE_IMPORT|02.00.0000", {
        parameterValues: [{ name: "batch", value: "7" }, { name: "runDate", value: "2026-03-31" }],
      }]], "the jobs the instance received");
    });

    await check("an archive that lies about its sizes is refused at once; a bomb the flow never reads costs nothing", async () => {
      const pid = programPid();
      // The program's peak memory is reset before each call, so its growth over the call shows.
      const described = async (archive) => {
        const put = await fetch(`${fake.control}/oic/archives/${encodeURIComponent("HELLO_WORLD|01.00.0000")}`,
          { method: "PUT", body: archive });
        expectEqual(put.status, 204, "the archive put in place");
        writeFileSync(`/proc/${pid}/clear_refs`, "5");
        const before = statusKiB(pid, "VmRSS");
        const started = Date.now();
        const answer = await tool("oic_describe_flow", { connection: NAME, integration: "HELLO_WORLD" });
        return { answer, ms: Date.now() - started, grewMiB: Math.round((statusKiB(pid, "VmHWM") - before) / 1024) };
      };
      const project = deflated("icspackage/project/HELLO_WORLD_01.00.0000/PROJECT-INF/project.xml",
        "<icsproject><projectName>Hello World</projectName><orchestration><stop/></orchestration></icsproject>");
      // A few hundred bytes whose headers declare 300 MiB compressed, 600 MiB unpacked.
      const lying = await described(zipByHand([project,
        { ...deflated("icspackage/project/HELLO_WORLD_01.00.0000/resources/big.bin", "tiny"),
          declared: { compressed: 300 << 20, size: 600 << 20 } }]));
      expectEqual([lying.answer.isError, lying.answer.error, lying.answer.message], [true, "bad_response",
        "the export is not a readable archive: a member declares more compressed bytes than the archive holds"],
      "the lying archive's refusal");
      // 500 MiB of zeros in about half a megabyte, in a member the flow never reads.
      const bomb = await described(zipByHand([project, zeros("icspackage/project/HELLO_WORLD_01.00.0000/lib/zeros.bin", 500)]));
      expectEqual([bomb.answer.isError, bomb.answer.flow?.name, bomb.answer.flow?.steps], [false, "Hello World",
        [{ type: "stop" }]], "the bomb's archive described");
      console.log(`     lying archive: ${lying.ms} ms, +${lying.grewMiB} MiB; unread bomb: ${bomb.ms} ms, +${bomb.grewMiB} MiB`);
      // Generous bounds, far below what unpacking would take (seconds and hundreds of MiB).
      for (const [what, run] of [["lying archive", lying], ["unread bomb", bomb]]) {
        if (run.ms > 3000) throw new Error(`the ${what} took ${run.ms} ms`);
        if (run.grewMiB > 64) throw new Error(`the ${what} grew the program by ${run.grewMiB} MiB`);
      }
    });
  } finally {
    await client?.close().catch(() => {});
    await invoke("mcp_set_enabled", { enabled: false }).catch(() => {});
    if (created) await invoke("delete_connection", { id: created.id }).catch(() => {});
    rmSync(exportDir, { recursive: true, force: true });
    fake?.stop();
  }
}
