import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The back end: execute_sql answers pages of two rows, at once or when the test says so.
const reports: string[] = [];
const sent: { cmd: string; sql?: unknown }[] = [];
let pending: { resolve: (v: unknown) => void; reject: (e: unknown) => void } | null = null;
let holdPages = false;
let pageError: string | null = null;
/** Runs (first pages) held back until the test answers them. */
let holdRuns = false;
const heldRuns: (() => void)[] = [];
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
    if (offset === 0 && holdRuns) return new Promise((resolve) => heldRuns.push(() => resolve(page)));
    return offset > 0 && pageError ? Promise.reject(pageError) : Promise.resolve(page);
  },
}));

const { connectionsStore, noteQueryOutcome } = await import("../connections/connectionsStore");
const { tabsStore } = await import("../session/tabStore");
const { EMPTY_QUERY, LOADING_NOTE_DELAY_MS, loadNextPage, runActiveTab, runStore, runTab } = await import("./runStore");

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
  holdRuns = false;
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

describe("one run of a tab at a time", () => {
  const at = (text: string) => ({ text, selection: null, cursorOffset: 0 });
  const statements = () => sent.filter((s) => s.cmd === "execute_sql").map((s) => s.sql);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  /** A run whose target comes when the test says (a clicked Run waiting for its keys). */
  function waitingRun(tabId: string) {
    let answer!: (t: ReturnType<typeof at> | null) => void;
    const run = runTab(tabId, () => new Promise((r) => (answer = r)));
    return { run, answer };
  }
  beforeEach(() => {
    sent.length = 0;
    heldRuns.length = 0;
  });

  // Each way a second run may be asked for while the first waits or runs: it joins the first, and the
  // database gets one statement, the first's.
  const during: [string, () => Promise<void>][] = [
    ["a run key", () => runTab("a", at("select 2 from t"))],
    ["a second click", () => runTab("a", async () => at("select 3 from t"))],
  ];
  it.each(during)("%s while the tab's run waits for its target joins it", async (_name, again) => {
    const first = waitingRun("a");
    const joined = again();
    expect(joined).toBe(first.run);
    first.answer(at("select 1 from t"));
    await first.run;
    expect(statements()).toEqual(["select 1 from t"]);
  });

  it.each(during)("%s while the tab's run is under way joins it, and the next run after it goes out", async (_name, again) => {
    holdRuns = true;
    const first = runTab("a", at("select 1 from t"));
    await settle();
    expect(runStore.get().a.status).toBe("running");
    expect(again()).toBe(first);
    heldRuns.shift()!();
    await first;
    expect(statements()).toEqual(["select 1 from t"]);
    holdRuns = false;
    await runTab("a", at("select 4 from t"));
    expect(statements()).toEqual(["select 1 from t", "select 4 from t"]);
  });

  it("lets the next run go once a run ran nothing: refused, or its tab gone while it waited", async () => {
    connectionsStore.set((s) => ({ ...s, activeId: null }));
    await runTab("a", at("select 1 from t"));
    connectionsStore.set((s) => ({ ...s, activeId: "c1" }));
    const closed = waitingRun("a");
    closed.answer(null);
    await closed.run;
    await runTab("a", at("select 5 from t"));
    expect(statements()).toEqual(["select 5 from t"]);
  });

  it("runs each tab on its own", async () => {
    tabsStore.set((s) => ({ ...s, tabs: [...s.tabs, { id: "b", title: "b.sql", sql: "", dirty: false, params: [] }] }));
    const first = waitingRun("a");
    await runTab("b", at("select 6 from t"));
    first.answer(at("select 1 from t"));
    await first.run;
    expect(statements()).toEqual(["select 6 from t", "select 1 from t"]);
  });
});
