// The table catalog through the real program against the stand-in's dictionary (its demo tables): a
// load on a pod and on an Autonomous Database, the table search, a column fetch, the overview, and after
// a restart of the program the catalog and its fetched columns from their files, with the stand-in gone.
import { connectionInput, ok, startFakeOracle } from "./support.mjs";

const DEMO_TABLES = ["AP_INVOICES_ALL", "GL_JE_LINES", "HZ_PARTIES", "POZ_SUPPLIERS", "POZ_SUPPLIER_SITES_ALL_M"];
const INVOICE_COLUMNS = [
  "INVOICE_ID", "INVOICE_NUM", "VENDOR_ID", "VENDOR_SITE_ID", "INVOICE_DATE", "INVOICE_AMOUNT", "AMOUNT_PAID",
  "INVOICE_CURRENCY_CODE", "INVOICE_TYPE_LOOKUP_CODE", "PAYMENT_STATUS_FLAG", "DESCRIPTION", "ORG_ID", "GL_DATE",
  "CREATION_DATE",
];

export async function catalogChecks({ check, invoke, expectEqual, fakeBinary, dataDir, restart }) {
  let fake = null;
  let pod = null;
  let atp = null;
  let host = "";
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "catalog.db" });
    host = new URL(fake.url).host;

    await check("load_metadata reads the dictionary of a pod and of an Autonomous Database", async () => {
      pod = await ok(invoke, "create_connection", { input: connectionInput({ nickname: "Catalog pod", baseUrl: fake.url }) });
      atp = await ok(invoke, "create_connection", {
        input: connectionInput({ nickname: "Catalog ORDS", baseUrl: fake.url, kind: "atp", atpSchema: " admin " }),
      });
      const before = await ok(invoke, "metadata_status", { connectionId: pod.id });
      expectEqual(before, { source: null, tableCount: 0, key: `fusion:${host}` }, "status before a load");

      const loaded = await ok(invoke, "load_metadata", { connectionId: pod.id });
      expectEqual([loaded.key, loaded.tableCount, loaded.source?.nickname, loaded.source?.host],
        [`fusion:${host}`, DEMO_TABLES.length, "Catalog pod", host], "pod load");
      const loadedAtp = await ok(invoke, "load_metadata", { connectionId: atp.id });
      expectEqual([loadedAtp.key, loadedAtp.tableCount], [`atp:${host}/ADMIN`, DEMO_TABLES.length], "database load");

      const oic = await ok(invoke, "create_connection", {
        input: connectionInput({ nickname: "Catalog OIC", baseUrl: "https://oic.example.com", kind: "oic" }),
      });
      expectEqual(await invoke("load_metadata", { connectionId: oic.id }),
        { ok: false, error: "Catalog OIC connections have no data dictionary to load." }, "no dictionary");
    });

    await check("metadata_tables ranks the catalog's names by the prefix", async () => {
      const all = await ok(invoke, "metadata_tables", { connectionId: pod.id, prefix: "" });
      expectEqual(all.map((t) => t.name), DEMO_TABLES, "a blank prefix: the catalog in stored order");
      const poz = await ok(invoke, "metadata_tables", { connectionId: pod.id, prefix: "poz", limit: 40 });
      expectEqual(poz.map((t) => t.name), ["POZ_SUPPLIERS", "POZ_SUPPLIER_SITES_ALL_M"], "prefix poz");
      expectEqual(poz[0], { name: "POZ_SUPPLIERS", application: "POZ", description: "Suppliers" }, "a table");
      const sites = await ok(invoke, "metadata_tables", { connectionId: atp.id, prefix: "sites", limit: 1 });
      expectEqual(sites, [{ name: "POZ_SUPPLIER_SITES_ALL_M", application: "ADMIN", description: "Supplier sites" }],
        "a word of a name, on the database");
    });

    await check("metadata_columns fetches a listed table's columns once, in column order", async () => {
      const columns = await ok(invoke, "metadata_columns", { connectionId: pod.id, table: " ap_invoices_all " });
      expectEqual(columns.map((c) => c.name), INVOICE_COLUMNS, "pod columns");
      expectEqual(columns.slice(0, 2), [
        { name: "INVOICE_ID", dataType: "NUMBER", description: "", sequence: 1 },
        { name: "INVOICE_NUM", dataType: "VARCHAR2", description: "", sequence: 2 },
      ], "type codes");
      const onDatabase = await ok(invoke, "metadata_columns", { connectionId: atp.id, table: "AP_INVOICES_ALL" });
      expectEqual(onDatabase.slice(0, 2).map((c) => c.dataType), ["NUMBER", "VARCHAR2(50)"], "database types");
      expectEqual(await ok(invoke, "metadata_columns", { connectionId: pod.id, table: "NOT_LISTED" }), [], "not listed");
    });

    await check("metadata_overview names each connection's key and whether it has a file", async () => {
      const overview = await ok(invoke, "metadata_overview", {});
      const mine = overview.filter((e) => e.connectionId === pod.id || e.connectionId === atp.id);
      expectEqual(mine, [
        { connectionId: pod.id, key: `fusion:${host}`, loaded: true },
        { connectionId: atp.id, key: `atp:${host}/ADMIN`, loaded: true },
      ], "overview");
    });
  } finally {
    fake?.stop();
  }

  await check("after a restart the catalog and its columns come from their files", async () => {
    if (!pod) throw new Error("nothing was loaded");
    await restart();
    const status = await ok(invoke, "metadata_status", { connectionId: pod.id });
    expectEqual([status.tableCount, status.source?.connectionId], [DEMO_TABLES.length, pod.id], "status");
    const found = await ok(invoke, "metadata_tables", { connectionId: pod.id, prefix: "gl" });
    expectEqual(found.map((t) => t.name), ["GL_JE_LINES"], "search");
    // The stand-in is gone: only the file can answer.
    const columns = await ok(invoke, "metadata_columns", { connectionId: pod.id, table: "AP_INVOICES_ALL" });
    expectEqual(columns.map((c) => c.name), INVOICE_COLUMNS, "columns");
  });
}
