import { describe, expect, it, vi } from "vitest";

const call = vi.fn(async (_cmd: string, _args: Record<string, unknown>): Promise<unknown> => null);
vi.mock("./transport", () => ({ call }));
const { invoke } = await import("./commands");

describe("invoke", () => {
  it("sends the command with its arguments, or with none, and answers the back end's value", async () => {
    call.mockResolvedValueOnce({ activeId: null, connections: [] }).mockRejectedValueOnce("Connection not found");
    await expect(invoke("list_connections")).resolves.toEqual({ activeId: null, connections: [] });
    await expect(invoke("delete_connection", { id: "c1" })).rejects.toBe("Connection not found");
    expect(call.mock.calls).toEqual([
      ["list_connections", {}],
      ["delete_connection", { id: "c1" }],
    ]);
  });

  // Never run: the page's type check (npm run build) fails when any of these
  // lines compiles, because its expected error is then unused.
  it("lets through only the names, keys, kinds and answers of the table", () => {
    const misuses = async () => {
      // @ts-expect-error a command the back end does not have
      await invoke("drop_connections");
      // @ts-expect-error a key the command does not read
      await invoke("delete_connection", { connectionId: "c1" });
      // @ts-expect-error a required argument left out
      await invoke("read_text_file");
      // @ts-expect-error arguments given to a command that takes none
      await invoke("history_clear", { id: "h1" });
      // @ts-expect-error a value the back end refuses
      await invoke("set_theme", { theme: "blue" });
      // @ts-expect-error text where a whole number goes
      await invoke("execute_sql", { sql: "select 1 from dual", params: [], offset: "20" });
      const record = { sql: "x", params: [], connectionId: null, connectionName: "Pod", connectionKind: "fusion", durationMs: 1, rowCount: null, error: null };
      // @ts-expect-error a run without a connection is never recorded
      await invoke("history_record", { record });
      const exported = await invoke("export_connections", { ids: ["c1"], path: "/tmp/c.json" });
      // @ts-expect-error the export answers a count
      exported.toUpperCase();
      // @ts-expect-error paste_files reads the folder as destDir
      await invoke("paste_files", { path: "/tmp" });
      // @ts-expect-error the search limit is a whole number
      await invoke("search_paths", { root: "/tmp", query: "ab", limit: "200" });
      const listing = await invoke("list_dir", { path: "/tmp" });
      // @ts-expect-error entries carry isDir, not kind
      listing[0].kind;
      const book = await invoke("list_connections");
      // @ts-expect-error list_connections answers the whole book, not a list
      book.map(String);
    };
    expect(misuses).toBeTypeOf("function");
  });
});
