// The results grid alone, fed by the benchmark: whole pages appended the way
// a further page lands, and scroll steps as the user's wheel makes them.
import "@fontsource-variable/inter";
import "@fontsource-variable/jetbrains-mono";
import "./bench.css";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { useSyncExternalStore } from "react";
import { ResultGrid, ROW_PX } from "../../src/results/ResultGrid";
import { packRows, type PackedRow, type ShownResult } from "../../src/results/packedRows";
import type { Row } from "../../src/results/queryResult";
import { IDLE, type TabRunState } from "../../src/run/runState";
import { TooltipProvider } from "../../src/ui/Tooltip";

const COLUMNS = Array.from({ length: 20 }, (_, i) => `COLUMN_${i + 1}`);
const PAGE = 20;

function makeRows(from: number, count: number): PackedRow[] {
  return packRows(COLUMNS, Array.from({ length: count }, (_, k) => {
    const n = from + k;
    const row: Row = {};
    COLUMNS.forEach((c, i) => (row[c] = i % 7 === 3 && n % 5 === 0 ? null : i % 3 === 0 ? String(n * 37 + i) : `value ${n}-${i}`));
    return row;
  }));
}

const firstPage = makeRows(0, PAGE);
let state: TabRunState = {
  ...IDLE,
  status: "success",
  hasMore: true,
  runSeq: 1,
  resultSeq: 1,
  result: {
    columns: COLUMNS,
    columnMeta: COLUMNS.map((name, i) => ({ name, family: i % 3 === 0 ? "number" : "text", typeLabel: i % 3 === 0 ? "NUMBER" : "VARCHAR2(40)" })),
    rows: firstPage,
    rowCount: PAGE,
    maxRows: PAGE,
    durationMs: 1,
  },
};
const listeners = new Set<() => void>();
const store = {
  subscribe: (l: () => void) => (listeners.add(l), () => listeners.delete(l)),
  get: () => state,
};

function setRows(rows: PackedRow[]) {
  const result = state.result as ShownResult;
  state = { ...state, result: { ...result, rows, rowCount: rows.length } };
  flushSync(() => listeners.forEach((l) => l()));
}

function App() {
  const run = useSyncExternalStore(store.subscribe, store.get);
  return (
    <TooltipProvider>
      <ResultGrid result={run.result!} run={run} />
    </TooltipProvider>
  );
}

const grid = () => document.querySelector<HTMLElement>("[role=grid]")!;

declare global {
  interface Window {
    bench: { fill(count: number): void; append(): number; scroll(rows: number): number; rows(): number };
  }
}

window.bench = {
  /** Loads `count` rows at once, without measuring. */
  fill: (count) => setRows(makeRows(0, count)),
  /** One further page lands; returns the milliseconds until it is laid out. */
  append() {
    const t0 = performance.now();
    const rows = (state.result as ShownResult).rows;
    setRows(rows.concat(makeRows(rows.length, PAGE)));
    void grid().offsetHeight;
    return performance.now() - t0;
  },
  /** Scrolls by `rows` lines as a wheel step would; returns the milliseconds until laid out. */
  scroll(rows) {
    const el = grid();
    const t0 = performance.now();
    el.scrollTop += rows * ROW_PX;
    el.dispatchEvent(new Event("scroll"));
    void el.offsetHeight;
    return performance.now() - t0;
  },
  rows: () => (state.result as ShownResult).rows.length,
};

createRoot(document.getElementById("root")!).render(<App />);
