import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The back end: execute_sql answers pages of two rows, at once or when the test says so.
const reports: string[] = [];
const sent: { cmd: string; sql?: unknown }[] = [];
let pending: { resolve: (v: unknown) => void; reject: (e: unknown) => void } | null = null;
let holdPages = false;
let pageError: string | null = null;
vi.mock("../bridge", () => ({
  errorText: (e: unknown) => String(e),
  subscribe: () => () => {},
  invoke: (cmd: string, args: Record<string, unknown>) => {
    if (cmd === "report_connection_status") reports.push(String(args.status));
    if (cmd === "execute_sql" || cmd === "history_record") sent.push({ cmd, sql: args.sql ?? (args.record as { sql: string }).sql });
    if (cmd !== "execute_sql") return Promise.resolve(null);
    const offset = Number(args.offset ?? 0);
    const page = { columns: ["N"], rows: [{ N: String(offset) }, { N: String(offset + 1) }], rowCount: 2, maxRows: 2, durationMs: 1 };
    if (offset > 0 && holdPages) return new Promise((resolve, reject) => (pending = { resolve: () => resolve(page), reject }));
    return offset > 0 && pageError ? Promise.reject(pageError) : Promise.resolve(page);
  },
}));

const { connectionsStore, noteQueryOutcome } = await import("../connections/connectionsStore");
const { tabsStore } = await import("../session/tabStore");
const { EMPTY_QUERY, LOADING_NOTE_DELAY_MS, loadNextPage, runActiveTab, runStore } = await import("./runStore");

/** How many times each store told its listeners (each one a redraw of what reads it). */
function counted() {
  const told = { runs: 0, connections: 0 };
  const stops = [runStore.subscribe(() => told.runs++), connectionsStore.subscribe(() => told.connections++)];
  return { told, stop: () => stops.forEach((s) => s()) };
}

beforeEach(async () => {
  reports.length = 0;
  holdPages = false;
  pageError = null;
  runStore.set({});
  tabsStore.set({ tabs: [{ id: "a", title: "a.sql", sql: "select n from t", dirty: false, params: [] }], activeTabId: "a", untitledCounter: 2 });
  connectionsStore.set({
    connections: [{ id: "c1", nickname: "Demo", baseUrl: "http://127.0.0.1:1", username: "u", password: "p", authType: "basic", kind: "atp" }],
    activeId: "c1",
    statuses: { c1: { kind: "connected", checkedAt: 1 } },
    loaded: true,
  });
  await runActiveTab({ text: "select n from t", selection: null, cursorOffset: 0 });
});

afterEach(() => vi.useRealTimers());

describe("paging into the grid", () => {
  it("draws a quick page once, with its rows, and sends the unchanged status nowhere", async () => {
    const { told, stop } = counted();
    for (let i = 0; i < 3; i++) await loadNextPage();
    stop();
    expect(runStore.get().a.result?.rows).toHaveLength(8);
    expect(told).toEqual({ runs: 3, connections: 0 });
    expect(reports).toEqual([]);
  });

  it("draws 'Loading more…' only once a page is slow, then the rows", async () => {
    vi.useFakeTimers();
    holdPages = true;
    const { told, stop } = counted();
    const loading = loadNextPage();
    expect(runStore.get().a.loadingMore).toBe(true);
    await loadNextPage(); // asked again while the page is on its way: nothing goes out
    expect(told.runs).toBe(0);
    vi.advanceTimersByTime(LOADING_NOTE_DELAY_MS);
    expect(told.runs).toBe(1);
    pending!.resolve(null);
    await loading;
    stop();
    expect(told.runs).toBe(2);
    expect(runStore.get().a).toMatchObject({ loadingMore: false, hasMore: true });
    expect(runStore.get().a.result?.rows).toHaveLength(4);
  });

  it("sends a connection's status when a page changes it, and once only", async () => {
    pageError = "ORA-00942: table or view does not exist"; // the SQL failed, the connection worked
    await loadNextPage();
    pageError = "Request failed: connection refused";
    await loadNextPage();
    noteQueryOutcome("c1", { ok: false, error: pageError }); // the same failure again
    expect(reports).toEqual(["error"]);
    expect(connectionsStore.get().statuses.c1).toMatchObject({ kind: "error", reason: "unreachable" });
  });
});

describe("a run with nothing to run", () => {
  const finished = "select * from ap_invoices_all;\n";
  const cases: [string, { text: string; selection: string | null; cursorOffset: number }, string | null][] = [
    ["the caret on a comment below a finished query runs that query", { text: finished + "/* reviewed */", selection: null, cursorOffset: 40 }, "select * from ap_invoices_all"],
    ["a text of comments alone sends nothing", { text: "-- checked\n/* reviewed */", selection: null, cursorOffset: 3 }, null],
    ["a selection of comments alone sends nothing", { text: finished + "-- checked", selection: "-- checked", cursorOffset: 0 }, null],
    ["an empty text sends nothing", { text: "  ", selection: null, cursorOffset: 0 }, null],
  ];
  it.each(cases)("%s", async (_name, target, statement) => {
    sent.length = 0;
    await runActiveTab(target);
    await Promise.resolve();
    if (statement === null) {
      // Nothing reaches the back end, the history included, and the tab says there was nothing to run.
      expect(sent).toEqual([]);
      expect(runStore.get().a).toMatchObject({ status: "error", error: EMPTY_QUERY });
    } else {
      expect(sent).toEqual([{ cmd: "execute_sql", sql: statement }, { cmd: "history_record", sql: statement }]);
    }
  });
});
