import { describe, expect, it } from "vitest";
import { rowCells } from "../results/packedRows";
import type { QueryResult } from "../results/queryResult";
import {
  IDLE, nextPageRequest, pageFailed, pageStarted, pageSucceeded, runFailed, runStarted, runSucceeded,
  type RanQuery, type TabRunState,
} from "./runState";

const page = (from: number, count: number, maxRows = 3): QueryResult => ({
  columns: ["N"],
  rows: Array.from({ length: count }, (_, i) => ({ N: String(from + i) })),
  rowCount: count,
  maxRows,
  durationMs: from + count,
});
const query = (sql: string): RanQuery => ({ sql, params: [], connectionId: "c1" });
const numbers = (s: TabRunState | undefined) => s?.result?.rows.map((r) => rowCells(r)[0]);

type Step = (s: TabRunState | undefined) => TabRunState | undefined;
const run = (...steps: Step[]) => steps.reduce<TabRunState | undefined>((s, step) => step(s), undefined);
const start = (seq: number, connectionId = "c1"): Step => (s) => runStarted(s, seq, connectionId);
const ok = (seq: number, count: number, sql = `q${seq}`): Step => (s) => runSucceeded(s, seq, page(seq * 100, count), query(sql));
const fail = (seq: number, error = "ORA-00942", ms = 7): Step => (s) => runFailed(s, seq, error, ms);
const ask: Step = (s) => (nextPageRequest(s) ? pageStarted(s!) : s);
const more = (seq: number, from: number, count: number): Step => (s) => pageSucceeded(s, seq, page(from, count));
const moreFails = (seq: number): Step => (s) => pageFailed(s, seq, "Request failed: reset");

describe("run sequence", () => {
  const cases: { name: string; steps: Step[]; status: string; rows?: string[]; hasMore?: boolean; error?: string | null }[] = [
    { name: "a full first page offers one more", steps: [start(1), ok(1, 3)], status: "success", rows: ["100", "101", "102"], hasMore: true },
    { name: "a short first page ends the paging", steps: [start(1), ok(1, 2)], status: "success", hasMore: false },
    {
      name: "overlapping runs: the later run's answer wins even when the earlier one arrives last",
      steps: [start(1), start(2), ok(2, 1), ok(1, 3)], status: "success", rows: ["200"], hasMore: false,
    },
    { name: "a late failure of an earlier run changes nothing", steps: [start(1), start(2), ok(2, 1), fail(1)], status: "success", error: null },
    { name: "a failed run keeps the earlier result in memory", steps: [start(1), ok(1, 3), start(2), fail(2)], status: "error", rows: ["100", "101", "102"], error: "ORA-00942" },
    {
      name: "a further page appends to the run it extends",
      steps: [start(1), ok(1, 3), ask, more(1, 103, 3), ask, more(1, 106, 1)],
      status: "success", rows: ["100", "101", "102", "103", "104", "105", "106"], hasMore: false,
    },
    { name: "an empty further page ends the paging", steps: [start(1), ok(1, 3), ask, more(1, 103, 0)], status: "success", hasMore: false },
    {
      name: "a page of a run no longer shown is dropped, not appended to the next query's rows",
      steps: [start(1), ok(1, 3), ask, start(2), ok(2, 3), more(1, 103, 3)], status: "success", rows: ["200", "201", "202"], hasMore: true,
    },
    { name: "a page arriving while a later run is under way is dropped", steps: [start(1), ok(1, 3), ask, start(2), more(1, 103, 3)], status: "running", rows: ["100", "101", "102"], hasMore: false },
    { name: "a failed page keeps the rows and can be retried", steps: [start(1), ok(1, 3), ask, moreFails(1)], status: "success", rows: ["100", "101", "102"], hasMore: true },
  ];
  it.each(cases)("$name", ({ steps, status, rows, hasMore, error }) => {
    const s = run(...steps)!;
    expect(s.status).toBe(status);
    if (rows) expect(numbers(s)).toEqual(rows);
    if (hasMore !== undefined) expect(s.hasMore).toBe(hasMore);
    if (error !== undefined) expect(s.error).toBe(error);
    expect(s.result?.rowCount ?? 0).toBe(s.result?.rows.length ?? 0);
  });

  it("asks for the next page at the loaded row count with the first page's size, once at a time", () => {
    const s = run(start(1), ok(1, 3), ask, more(1, 103, 3))!;
    expect(nextPageRequest(s)).toEqual({ ...query("q1"), offset: 6, pageSize: 3, seq: 1 });
    expect(nextPageRequest(pageStarted(s))).toBeNull();
    expect(run(start(1), ok(1, 3), ask, moreFails(1))!.loadMoreError).toBe("Request failed: reset");
    expect(nextPageRequest(run(start(1), ok(1, 3), ask, moreFails(1)))).toMatchObject({ offset: 3 });
    expect(nextPageRequest(IDLE)).toBeNull();
  });

  it("a page answer of a dropped page never clears the loading flag of the newer run's page", () => {
    const s = run(start(1), ok(1, 3), ask, start(2), ok(2, 3), ask, more(1, 103, 3))!;
    expect(s.loadingMore).toBe(true);
  });

  it("a failed run keeps its own duration and connection beside the earlier result", () => {
    const s = run(start(1, "a"), ok(1, 3), start(2, "b"), fail(2, "ORA-00942", 210))!;
    expect([s.result?.durationMs, s.errorDurationMs, s.runConnectionId]).toEqual([103, 210, "b"]);
    // The next run clears the failure's duration until it fails in turn.
    expect(run(start(1), fail(1), start(2))!.errorDurationMs).toBeNull();
  });

  it("a closed tab's late answer is ignored", () => {
    expect(runSucceeded(undefined, 1, page(0, 1), query("x"))).toBeUndefined();
  });
});
