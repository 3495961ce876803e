import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Connection } from "../connections/auth";

// A scripted back end: each command answers from `replies` (a function of the
// arguments, which may throw); every call is recorded.
const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let replies: Record<string, (args: Record<string, unknown>) => unknown> = {};
vi.mock("../bridge", () => ({
  errorText: (e: unknown) => String(e),
  subscribe: () => () => {},
  invoke: (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    return new Promise((done, fail) =>
      setTimeout(() => {
        try {
          done(replies[cmd]?.(args) ?? null);
        } catch (e) {
          fail(e);
        }
      }, 10),
    );
  },
}));

const { connectionsStore } = await import("../connections/connectionsStore");
const { catalogIdentity, catalogStore, loadCatalog, startCatalog, dismissOffer } = await import("./catalogStore");
const { columnsOf, dropColumns, COLUMNS_WARNING } = await import("./columnCache");
const { offerDetail, offerFor, OFFER_TEXT } = await import("./offer");

const conn = (id: string, more: Record<string, unknown> = {}) => ({
  id, nickname: id, baseUrl: `https://${id}.example.com`, username: "u", password: "p", authType: "basic", kind: "fusion", ...more,
});
const SOURCE = { connectionId: "a", nickname: "a", host: "a.example.com", username: "u", loadedAt: 1 };
const status = (tableCount: number) => ({ source: SOURCE, tableCount, key: "fusion:a.example.com" });
const sent = (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const INITIAL = catalogStore.get();
/** Lets the fake clock run until the call has its answer. */
async function settled<T>(pending: Promise<T>): Promise<T> {
  await vi.runAllTimersAsync();
  return pending;
}

function connections(list: Connection[], activeId: string | null) {
  connectionsStore.set((s) => ({ ...s, connections: list, activeId, statuses: {}, loaded: true }));
}

beforeEach(() => {
  vi.useFakeTimers();
  calls.length = 0;
  replies = {};
  catalogStore.set(INITIAL);
  connectionsStore.set({ connections: [], activeId: null, statuses: {}, loaded: false });
});
afterEach(() => vi.useRealTimers());

describe("catalog status", () => {
  it("is asked once per connection, the first time it is active and a catalog applies", async () => {
    replies.metadata_status = ({ connectionId }) => (connectionId === "a" ? status(5) : null);
    startCatalog();
    connections([conn("a"), conn("i", { kind: "oic" }), conn("b", { kind: "atp", atpSchema: "HR" })], "i");
    expect(catalogStore.get().completionConnection).toBeNull();
    connections(connectionsStore.get().connections, "a");
    connections(connectionsStore.get().connections, "b");
    connections(connectionsStore.get().connections, "a");
    await vi.runAllTimersAsync();
    expect(sent("metadata_status")).toEqual([{ connectionId: "a" }, { connectionId: "b" }]);
    expect(catalogStore.get()).toMatchObject({ completionConnection: "a", statuses: { a: status(5), b: null } });
    expect(Object.keys(catalogStore.get().asked)).toEqual(["a", "b"]);
  });

  // An edit that points a connection at another instance must not leave the old catalog's status (and
  // completion on its tables) in place until the page is loaded again.
  it.each([
    ["a new nickname", { nickname: "renamed" }, false],
    ["the same server with blanks around it", { baseUrl: " https://b.example.com " }, false],
    ["the schema in another letter case", { atpSchema: "hr" }, false],
    ["another server", { baseUrl: "https://c.example.com" }, true],
    ["another schema", { atpSchema: "SALES" }, true],
    ["another kind", { kind: "fusion" }, true],
  ])("after an edit that changes %s, is asked again: %s", async (_what, change, again) => {
    replies.metadata_status = () => status(5);
    startCatalog();
    const b = conn("b", { kind: "atp", atpSchema: "HR" });
    connections([b], "b");
    await vi.runAllTimersAsync();
    let columnCalls = 0;
    replies.metadata_columns = () => [{ name: `C${++columnCalls}`, dataType: "NUMBER", description: "", sequence: 1 }];
    dropColumns("b"); // the cache outlives each test
    await settled(columnsOf("b", "EMP"));
    connections([{ ...b, ...change } as Connection], "b");
    expect(catalogStore.get().statuses.b === undefined).toBe(again);
    await vi.runAllTimersAsync();
    expect(sent("metadata_status")).toHaveLength(again ? 2 : 1);
    expect(catalogStore.get().statuses.b).toEqual(status(5));
    // The columns of the old catalog are asked anew too.
    expect((await settled(columnsOf("b", "EMP")))[0].name).toBe(again ? "C2" : "C1");
    dropColumns("b");
  });

  it("an answer for what the connection pointed at before an edit is dropped", async () => {
    replies.metadata_status = ({ connectionId }) => (connectionId === "a" ? status(5) : null);
    startCatalog();
    connections([conn("a")], "a");
    connections([conn("a", { baseUrl: "https://moved.example.com" })], "a");
    await vi.runAllTimersAsync();
    expect(sent("metadata_status")).toHaveLength(2);
    expect(catalogStore.get().asked.a).toBe(catalogIdentity(conn("a", { baseUrl: "https://moved.example.com" }) as Connection));
    expect(catalogStore.get().statuses.a).toEqual(status(5));
  });

  it("a failure becomes the catalog error and is not asked again", async () => {
    replies.metadata_status = () => {
      throw "metadata cache poisoned";
    };
    startCatalog();
    connections([conn("a")], "a");
    await vi.runAllTimersAsync();
    connections([conn("a", { nickname: "renamed" })], "a");
    await vi.runAllTimersAsync();
    expect(sent("metadata_status")).toHaveLength(1);
    expect(catalogStore.get()).toMatchObject({ error: "metadata cache poisoned", statuses: {} });
  });
});

describe("loading a catalog", () => {
  it("marks the connection loading, records its status and drops its cached columns", async () => {
    let columnCalls = 0;
    replies.metadata_columns = () => [{ name: `C${++columnCalls}`, dataType: "NUMBER", description: "", sequence: 1 }];
    replies.load_metadata = () => status(23000);
    await settled(columnsOf("a", "emp"));
    await settled(columnsOf("b", "EMP"));
    catalogStore.set((s) => ({ ...s, error: "earlier failure" }));
    const loading = loadCatalog("a");
    expect(catalogStore.get()).toMatchObject({ loading: "a", error: null });
    await vi.runAllTimersAsync();
    await expect(loading).resolves.toEqual(status(23000));
    expect(catalogStore.get()).toMatchObject({ loading: null, statuses: { a: status(23000) } });
    expect(Object.keys(catalogStore.get().asked)).toEqual(["a"]);
    // a's columns are asked anew; b's stay cached.
    expect((await settled(Promise.all([columnsOf("a", "EMP"), columnsOf("b", "EMP")]))).map((l) => l[0].name)).toEqual(["C3", "C2"]);
  });

  it("a failure is kept as the catalog error and goes on to the caller", async () => {
    replies.load_metadata = () => {
      throw "FND_TABLES returned no rows — this account can't read the Fusion data dictionary.";
    };
    const loading = loadCatalog("a");
    const failed = expect(loading).rejects.toBe("FND_TABLES returned no rows — this account can't read the Fusion data dictionary.");
    await vi.runAllTimersAsync();
    await failed;
    expect(catalogStore.get()).toMatchObject({ loading: null, error: "FND_TABLES returned no rows — this account can't read the Fusion data dictionary.", statuses: {} });
  });
});

describe("column cache", () => {
  it("makes one call for two requests at once; a failure is forgotten with a warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    let fail = true;
    replies.metadata_columns = () => {
      if (fail) throw "Request failed: timeout";
      return [{ name: "SAL", dataType: "NUMBER", description: "", sequence: 1 }];
    };
    expect(await settled(Promise.all([columnsOf("c", "emp"), columnsOf("c", "EMP")]))).toEqual([[], []]);
    expect(sent("metadata_columns")).toEqual([{ connectionId: "c", table: "EMP" }]);
    expect(warn.mock.calls).toEqual([[`${COLUMNS_WARNING} EMP:`, "Request failed: timeout"]]);
    fail = false;
    expect((await settled(columnsOf("c", "EMP"))).map((c) => c.name)).toEqual(["SAL"]);
    await settled(columnsOf("c", "EMP"));
    expect(sent("metadata_columns")).toHaveLength(2);
    warn.mockRestore();
  });
});

describe("offer bar", () => {
  const answered = { a: null };
  const connected = { a: { kind: "connected" as const, checkedAt: 1 } };
  it.each([
    ["every condition holds", {}, true],
    ["the status is not answered yet", { statuses: {} }, false],
    ["an answer without a source is no catalog", { statuses: { a: { source: null, tableCount: 0, key: "k" } } }, true],
    ["a catalog is loaded", { statuses: { a: status(3) } }, false],
    ["the kind has no catalog", { kind: "oic" }, false],
    ["the offer was turned down", { dismissed: ["a"] }, false],
    ["the connection is not connected", { connStatus: {} }, false],
    ["the connection failed its check", { connStatus: { a: { kind: "error", reason: "connection", message: "x" } } }, false],
    ["no connection is active", { activeId: null }, false],
  ])("%s: shown %s", (_what, change: Record<string, unknown>, shown) => {
    const catalog = { ...INITIAL, statuses: answered, ...change };
    const c = conn("a", change.kind ? { kind: change.kind } : {});
    const s = { connections: [c], activeId: "activeId" in change ? (change.activeId as null) : "a", statuses: (change.connStatus ?? connected) as never, loaded: true };
    expect(offerFor(catalog as never, s)?.id ?? null).toBe(shown ? "a" : null);
  });

  it("dismissing hides it for that connection", () => {
    dismissOffer("a");
    dismissOffer("a");
    expect(catalogStore.get().dismissed).toEqual(["a"]);
  });

  it.each([
    [{ kind: "fusion" }, OFFER_TEXT.fusion],
    [{ kind: "atp", atpSchema: "HR_APP" }, "One query over the HR_APP schema."],
    [{ kind: "atp", atpSchema: "" }, "One query over the connection's schema."],
    [{ kind: "atp", atpSchema: null }, "One query over the connection's schema."],
  ])("%j says %s", (more, text) => {
    expect(offerDetail(conn("a", more))).toBe(text);
  });
});
