// The connection commands through the real program: create, list, update, set active, delete, and an
// export to a file imported back after a preview.
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { connectionInput, ok } from "./support.mjs";

const input = (nickname, baseUrl, extra = {}) =>
  connectionInput({ nickname, baseUrl, username: "scott", password: "tiger", ...extra });

export async function connectionChecks({ check, invoke, expectEqual, dataDir }) {
  await check("connections are created, listed, updated, activated and deleted", async () => {
    const dev = await ok(invoke, "create_connection", { input: input("Dev", "https://dev.example.com") });
    const atp = await ok(invoke, "create_connection", {
      input: input("Warehouse", "https://adb.example.com/ords", { kind: "atp", atpSchema: "sales" }),
    });
    if (!/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(dev.id)) {
      throw new Error(`id ${dev.id} is no version-4 UUID`);
    }
    let store = await ok(invoke, "list_connections", {});
    expectEqual(store.connections.map((c) => c.nickname), ["Dev", "Warehouse"], "listed nicknames");
    expectEqual(store.connections[0].password, "tiger", "the reply carries the password");

    const renamed = await ok(invoke, "update_connection", { id: dev.id, input: input("Dev pod", "https://dev.example.com") });
    expectEqual([renamed.id, renamed.nickname], [dev.id, "Dev pod"], "updated connection");

    expectEqual(await ok(invoke, "set_active_connection", { id: atp.id }), null, "set_active_connection reply");
    store = await ok(invoke, "list_connections", {});
    expectEqual(store.activeId, atp.id, "active id");

    expectEqual(await ok(invoke, "delete_connection", { id: atp.id }), null, "delete_connection reply");
    store = await ok(invoke, "list_connections", {});
    expectEqual(store.connections.map((c) => c.nickname), ["Dev pod"], "after delete");
    // Deleting an id that is gone is no error.
    expectEqual(await invoke("delete_connection", { id: atp.id }), { ok: true, value: null }, "delete again");
    expectEqual(await invoke("set_active_connection", { id: atp.id }), { ok: false, error: "Connection not found" }, "gone");

    const file = join(dataDir, "quorvane", "connections.json");
    const stored = existsSync(file) ? file : join(dataDir, "com.quorvane.desktop", "connections.json");
    expectEqual((statSync(stored).mode & 0o777).toString(8), "600", "connections.json mode");
  });

  await check("connections are exported to a file and imported back after a preview", async () => {
    const store = await ok(invoke, "list_connections", {});
    const path = join(dataDir, "shared-connections.json");
    const written = await ok(invoke, "export_connections", { ids: store.connections.map((c) => c.id), path });
    expectEqual(written, 1, "connections written");
    const exported = JSON.parse(readFileSync(path, "utf8"));
    if (JSON.stringify(exported).includes("tiger")) throw new Error("the exchange file holds a password");

    const rows = await ok(invoke, "preview_connection_import", { path });
    expectEqual(rows.map((r) => [r.nickname, r.outcome]), [["Dev pod", "duplicate"]], "preview of the same book");

    await ok(invoke, "delete_connection", { id: store.connections[0].id });
    const fresh = await ok(invoke, "preview_connection_import", { path });
    expectEqual(fresh.map((r) => [r.finalNickname, r.outcome]), [["Dev pod", "new"]], "preview after delete");
    const summary = await ok(invoke, "import_connections", { path });
    expectEqual(summary, { added: 1, renamed: 0, skipped: 0, invalid: 0 }, "import summary");
    const after = await ok(invoke, "list_connections", {});
    expectEqual(after.connections.map((c) => [c.nickname, c.password]), [["Dev pod", ""]], "imported, no secret");
  });
}
