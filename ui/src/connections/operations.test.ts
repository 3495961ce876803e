import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A scripted back end: each command answers from `replies` (a function of the
// arguments), after `delay` ms of fake time.
const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let replies: Record<string, (args: Record<string, unknown>) => unknown> = {};
let delay = 0;
const listeners: Record<string, (payload: unknown) => void> = {};
vi.mock("../bridge", () => ({
  errorText: (e: unknown) => String(e),
  subscribe: (name: string, cb: (payload: unknown) => void) => {
    listeners[name] = cb;
    return () => {};
  },
  invoke: (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    return new Promise((done, fail) =>
      setTimeout(() => {
        try {
          done(replies[cmd]?.(args) ?? null);
        } catch (e) {
          fail(e);
        }
      }, delay),
    );
  },
}));
const toasts: unknown[] = [];
vi.mock("../lib/toasts", () => ({ notify: (t: unknown) => toasts.push(t) }));

const { connectionsStore, currentRunBlockedReason, loadConnections, startConnections } = await import("./connectionsStore");
const { installObjects, updateConnection } = await import("./operations");
const { createHoverProbe, HOVER_PROBE_DELAY_MS } = await import("./hoverProbe");
const { connectAll, connectAllStore, connectAllSummary, stopConnectAll } = await import("./connectAll");

const conn = (id: string, more: Record<string, unknown> = {}) => ({
  id, nickname: id, baseUrl: `https://${id}.example.com`, username: "u", password: "p", authType: "basic", kind: "fusion", ...more,
});
const reports = () => calls.filter((c) => c.cmd === "report_connection_status").map((c) => [c.args.connectionId, c.args.status]);
const missing = () => {
  throw "Report definition not found";
};

function backend(list: ReturnType<typeof conn>[]) {
  replies = { list_connections: () => ({ activeId: null, connections: list }) };
}

beforeEach(() => {
  vi.useFakeTimers();
  calls.length = 0;
  toasts.length = 0;
  delay = 0;
  connectionsStore.set({ connections: [], activeId: null, statuses: {}, loaded: false });
});
afterEach(() => vi.useRealTimers());

describe("status after a change of the connection", () => {
  it.each([
    ["nickname only", { nickname: "renamed" }, "connected"],
    ["a new URL", { baseUrl: "https://elsewhere.example.com" }, undefined],
    ["a new password", { password: "other" }, undefined],
  ])("an update of %s", async (_what, patch, kept) => {
    const before = conn("a");
    backend([{ ...before, ...patch }]);
    connectionsStore.set((s) => ({ ...s, connections: [before], statuses: { a: { kind: "connected", checkedAt: 1 } } }));
    const p = updateConnection("a", { ...before, ...patch } as never);
    await vi.runAllTimersAsync();
    await p;
    expect(connectionsStore.get().statuses.a?.kind).toBe(kept);
    expect(reports()).toEqual(kept ? [] : [["a", "unknown"]]);
  });

  it("a reload that finds the connection pointed elsewhere (connections://changed) forgets its status", async () => {
    connectionsStore.set((s) => ({ ...s, connections: [conn("a"), conn("b")], statuses: { a: { kind: "connected", checkedAt: 1 }, b: { kind: "connected", checkedAt: 1 } } }));
    backend([conn("a", { baseUrl: "https://new.example.com" }), conn("b", { ssoToken: "refreshed" })]);
    const p = loadConnections();
    await vi.runAllTimersAsync();
    await p;
    expect(Object.keys(connectionsStore.get().statuses)).toEqual(["b"]);
    expect(reports()).toEqual([["a", "unknown"]]);
  });
});

describe("the first load after the page was loaded again", () => {
  it("shows what the back end still holds, at once with the list, and tells it what it cannot show", async () => {
    replies = {
      list_connections: () => ({ activeId: "a", connections: [conn("a"), conn("b"), conn("c", { password: "" })] }),
      reported_connection_statuses: () => [
        { connectionId: "a", status: "connected" },
        { connectionId: "b", status: "checking" },
        { connectionId: "c", status: "connected" },
      ],
    };
    delay = 10;
    const drawn: string[][] = [];
    const stop = connectionsStore.subscribe((next) => next.connections.length && drawn.push(Object.keys(next.statuses)));
    startConnections();
    await vi.runAllTimersAsync();
    stop();
    // The list is never drawn without the statuses.
    expect(drawn).toEqual([["a", "c"]]);
    expect(currentRunBlockedReason()).toBeNull();
    expect(reports()).toEqual([["b", "unknown"], ["c", "needs-credentials"]]);
  });

  it("a list that fails leaves nothing connected on the back end", async () => {
    replies = {
      list_connections: () => {
        throw "Failed to read connections.json";
      },
      reported_connection_statuses: () => [{ connectionId: "a", status: "connected" }],
    };
    startConnections();
    await vi.runAllTimersAsync();
    expect(connectionsStore.get()).toMatchObject({ connections: [], loaded: true, statuses: {} });
    expect(reports()).toEqual([["a", "unknown"]]);
  });
});

describe("a change an assistant made (mcp://activity)", () => {
  const connected = { kind: "connected", checkedAt: 1 } as const;
  const start = async (list: ReturnType<typeof conn>[], statuses: Record<string, typeof connected>) => {
    backend(list);
    startConnections();
    await vi.runAllTimersAsync();
    connectionsStore.set((s) => ({ ...s, statuses }));
    calls.length = 0;
  };
  const emit = async (payload: unknown) => {
    listeners["mcp://activity"]!(payload);
    await vi.runAllTimersAsync();
  };

  it.each([
    ["a rename", "connection_updated", "renamed", [conn("a", { nickname: "renamed" }), conn("b")]],
    ["a new password", "connection_updated", "a", [conn("a", { password: "new" }), conn("b")]],
    ["REST writes switched off", "connection_updated", "a", [conn("a", { restWrites: { post: false } }), conn("b")]],
    ["a delete", "connection_deleted", "a", [conn("b")]],
  ])("%s resets that connection to unknown and keeps the others", async (_what, kind, name, after) => {
    await start([conn("a", { restWrites: { post: true } }), conn("b")], { a: connected, b: connected });
    backend(after);
    await emit({ at: 1, connection: name, kind });
    expect(Object.keys(connectionsStore.get().statuses)).toEqual(["b"]);
    expect(reports()).toEqual([["a", "unknown"]]);
    expect(connectionsStore.get().connections).toEqual(after);
  });

  it("resets the named connection even when another reload saw the change first", async () => {
    await start([conn("a"), conn("b")], { a: connected, b: connected });
    backend([conn("a", { nickname: "renamed" }), conn("b")]);
    const reload = loadConnections(); // connections://changed: a nickname alone is no material change
    await vi.runAllTimersAsync();
    await reload;
    expect(reports()).toEqual([]);
    await emit({ at: 1, connection: "renamed", kind: "connection_updated" });
    expect(reports()).toEqual([["a", "unknown"]]);
    expect(connectionsStore.get().statuses.b).toEqual(connected);
  });

  it("lists a new connection as unknown, and tool calls' events reload nothing", async () => {
    await start([conn("a")], { a: connected });
    backend([conn("a"), conn("new")]);
    await emit({ at: 1, connection: "a", id: "x", phase: "started", sql: "select 1 from dual", tool: "run_sql" });
    await emit(null);
    expect(calls).toEqual([]);
    await emit({ at: 1, connection: "new", kind: "connection_created" });
    expect(connectionsStore.get().connections.map((c) => c.id)).toEqual(["a", "new"]);
    expect(connectionsStore.get().statuses).toEqual({ a: connected });
    expect(reports()).toEqual([]);
  });
});

describe("installing the report objects", () => {
  it("re-checks every 1500 ms while the new objects are not seen, at most five times", async () => {
    backend([conn("a")]);
    connectionsStore.set((s) => ({ ...s, connections: [conn("a")] }));
    replies.ensure_velisto_objects = () => ({ folder: "/~u/Velisto", dm: { existed: false, created: true }, report: { existed: false, created: true } });
    replies.execute_sql = missing;
    const p = installObjects("a");
    await vi.advanceTimersByTimeAsync(0);
    const probes = () => calls.filter((c) => c.cmd === "execute_sql").length;
    expect(probes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1400);
    expect(probes()).toBe(1);
    await vi.advanceTimersByTimeAsync(200);
    expect(probes()).toBe(2);
    replies.execute_sql = () => ({ rows: [] }); // the objects show up
    await vi.advanceTimersByTimeAsync(1500);
    await vi.advanceTimersByTimeAsync(10_000);
    await p;
    expect(probes()).toBe(3);
    expect(connectionsStore.get().statuses.a?.kind).toBe("connected");
  });

  it.each([
    ["objects already there: one check only", false, 1],
    ["never seen: five re-checks and no more", true, 6],
  ])("%s", async (_what, created, expected) => {
    connectionsStore.set((s) => ({ ...s, connections: [conn("a")] }));
    replies = { ensure_velisto_objects: () => ({ folder: "f", dm: { existed: !created, created }, report: { existed: true, created: false } }), execute_sql: missing };
    const p = installObjects("a");
    await vi.runAllTimersAsync();
    await p;
    expect(calls.filter((c) => c.cmd === "execute_sql").length).toBe(expected);
  });
});

describe("the pointer probe", () => {
  it("probes after 400 ms of rest, not after 300 ms and leaving, and not when no longer needed", () => {
    const probed: string[] = [];
    let needed = true;
    const hover = createHoverProbe(() => needed, (id) => probed.push(id));
    hover.enter("a");
    vi.advanceTimersByTime(300);
    hover.leave("a");
    vi.advanceTimersByTime(1000);
    expect(probed).toEqual([]);
    hover.enter("a");
    vi.advanceTimersByTime(HOVER_PROBE_DELAY_MS);
    expect(probed).toEqual(["a"]);
    hover.enter("b");
    needed = false; // checked meanwhile by a click
    vi.advanceTimersByTime(HOVER_PROBE_DELAY_MS);
    needed = true;
    hover.enter("c");
    hover.dispose();
    vi.advanceTimersByTime(HOVER_PROBE_DELAY_MS);
    expect(probed).toEqual(["a"]);
  });
});

describe("connect all", () => {
  it("works three at a time in list order and sums up", async () => {
    const list = ["a", "b", "c", "d", "e"].map((id) => conn(id));
    list.push(conn("creds", { password: " " }));
    backend(list);
    replies.execute_sql = (args) => {
      if (args.connectionId === "b") throw "Request failed: timed out";
      return {};
    };
    delay = 100;
    const p = connectAll();
    await vi.advanceTimersByTimeAsync(100); // the reload
    expect(connectAllStore.get()).toEqual({ done: 0, total: 6 });
    await vi.advanceTimersByTimeAsync(1);
    const inFlight = calls.filter((c) => c.cmd === "execute_sql").map((c) => c.args.connectionId);
    expect(inFlight).toEqual(["a", "b", "c"]);
    await vi.runAllTimersAsync();
    await p;
    expect(connectAllStore.get()).toBeNull();
    expect(toasts).toEqual([
      { kind: "warning", title: "4 connected, 1 need credentials, 1 failed", description: "Need credentials: creds\nFailed: b" },
    ]);
  });

  it("the stop flag lets the workers finish their connection and take no more", async () => {
    backend(["a", "b", "c", "d", "e"].map((id) => conn(id)));
    delay = 100;
    const p = connectAll();
    await vi.advanceTimersByTimeAsync(150);
    stopConnectAll();
    await vi.runAllTimersAsync();
    await p;
    expect(calls.filter((c) => c.cmd === "execute_sql").map((c) => c.args.connectionId)).toEqual(["a", "b", "c"]);
    expect(toasts).toEqual([{ kind: "warning", title: "3 connected, 2 not tried", description: undefined }]);
  });

  it("signs SSO connections in silently; a failed refresh counts as needing sign-in, no window opens", async () => {
    backend([conn("s", { authType: "sso", ssoToken: null }), conn("ok")]);
    replies.sso_refresh = () => {
      throw "no session";
    };
    const p = connectAll();
    await vi.runAllTimersAsync();
    await p;
    expect(calls.some((c) => c.cmd === "sso_login")).toBe(false);
    expect(toasts[0]).toMatchObject({ kind: "warning", title: "1 connected, 1 need sign-in", description: "Need sign-in: s" });
  });

  it.each([
    [
      "seven failures: five names and the rest as a number",
      ["a", "b", "c", "d", "e", "f", "g"].map((n) => ({ nickname: n, outcome: "failed" as const })),
      { kind: "warning", title: "0 connected, 7 failed", description: "Failed: a, b, c, d, e, +2 more" },
    ],
    ["all connected: a success with the title only", [{ nickname: "a", outcome: "connected" as const }], { kind: "success", title: "1 connected" }],
  ])("summary: %s", (_what, results, toast) => {
    expect(connectAllSummary(results)).toEqual(toast);
  });
});
