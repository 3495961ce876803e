import { describe, expect, it } from "vitest";
import { IDLE, type TabRunState } from "../run/runState";
import { holdLeft, SETTLED_PAGE_MS, settle, type Shown } from "./settledRun";

const run = (rows: number, change: Partial<TabRunState> = {}): TabRunState => ({
  ...IDLE, status: "success", runSeq: 1, resultSeq: 1, hasMore: true,
  result: { columns: ["N"], rows: Array(rows).fill("x"), rowCount: rows } as unknown as TabRunState["result"],
  ...change,
});

describe("the toolbar's summary during paging", () => {
  it("shows a further page at once after a quiet while, and holds the next ones until the wait is over", () => {
    const first = run(20);
    let shown: Shown = { run: first, at: -Infinity };
    const page2 = run(40);
    shown = settle(shown, page2, 1000);
    expect(shown).toEqual({ run: page2, at: 1000 });
    const page3 = run(60);
    shown = settle(shown, page3, 1000 + SETTLED_PAGE_MS - 1);
    expect(shown.run).toBe(page2);
    const page4 = run(80, { hasMore: false });
    expect(settle(shown, page4, 1000 + SETTLED_PAGE_MS - 1).run).toBe(page2);
    expect(settle(shown, page4, 1000 + SETTLED_PAGE_MS)).toEqual({ run: page4, at: 1000 + SETTLED_PAGE_MS });
  });

  it("a held page waits whole milliseconds, rounded up, and is shown when its timer fires", () => {
    const shown: Shown = { run: run(40), at: 1000 };
    const held = run(60);
    for (const now of [1000.2, 1250.5, 1000 + SETTLED_PAGE_MS - 0.3]) {
      const left = holdLeft(shown, now);
      expect(Number.isInteger(left)).toBe(true);
      expect(settle(shown, held, now + left).run).toBe(held);
    }
    expect(holdLeft(shown, 1000 + SETTLED_PAGE_MS + 5)).toBe(0);
  });

  it.each([
    ["a new run starts", { status: "running" as const }],
    ["a new result", { resultSeq: 2, runSeq: 2 }],
    ["a run after the shown one", { runSeq: 2 }],
    ["the run fails", { status: "error" as const }],
  ])("shows at once when %s, however soon after a page", (_, change) => {
    const shown: Shown = { run: run(40), at: 1000 };
    const next = run(40, change);
    expect(settle(shown, next, 1001)).toEqual({ run: next, at: -Infinity });
  });
});
