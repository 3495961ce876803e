import { describe, expect, it } from "vitest";
import { durationText, filterHistory, oneLine, outcomeText, timeAgo, type HistoryEntry } from "./historyText";

describe("history line", () => {
  it.each([
    ["comments and breaks fold away", "-- report\nselect a, /* why\n */ b\n\tfrom t -- end", "select a, b from t"],
    ["an unclosed block comment runs to the end", "select 1 /* open", "select 1"],
    ["blank SQL is empty", "  \n ", ""],
  ])("SQL on one line: %s", (_name, sql, line) => {
    expect(oneLine(sql)).toBe(line);
  });

  it.each([
    [{ error: "ORA-00942", rowCount: 5 }, 20, "Failed"],
    [{ error: null, rowCount: null }, 20, "No result set"],
    [{ error: null, rowCount: 0 }, 20, "No rows"],
    [{ error: null, rowCount: 1 }, 20, "1 row"],
    [{ error: null, rowCount: 19 }, 20, "19 rows"],
    [{ error: null, rowCount: 20 }, 20, "20+ rows"],
    [{ error: null, rowCount: 20 }, 50, "20 rows"],
  ])("outcome of %j with pages of %d: %s", (entry, pageSize, text) => {
    expect(outcomeText(entry, pageSize)).toBe(text);
  });

  it.each([
    [0, "0 ms"],
    [999, "999 ms"],
    [1000, "1.0 s"],
    [12_345, "12.3 s"],
  ])("duration %d → %s", (ms, text) => {
    expect(durationText(ms)).toBe(text);
  });

  const NOW = Date.UTC(2025, 5, 15, 12, 0, 0);
  const S = 1000;
  const H = 3600 * S;
  it.each([
    [-5 * S, "just now"], // a clock that ran back never shows the future
    [44 * S, "just now"],
    [45 * S, "1 min ago"],
    [59 * 60 * S, "59 min ago"],
    [90 * 60 * S, "2 hours ago"],
    [89 * 60 * S, "1 hour ago"],
    [23 * H, "23 hours ago"],
    [26 * H, "yesterday"],
    [6 * 24 * H, "6 days ago"],
  ])("%d ms ago reads %s", (ago, text) => {
    expect(timeAgo(NOW - ago, NOW)).toBe(text);
  });

  it("a week or more ago shows the local short date", () => {
    const ranAt = NOW - 8 * 24 * H;
    expect(timeAgo(ranAt, NOW)).toBe(new Date(ranAt).toLocaleDateString(undefined, { dateStyle: "short" }));
  });
});

describe("history filter", () => {
  const entry = (id: string, sql: string, over: Partial<HistoryEntry> = {}): HistoryEntry => ({
    id, sql, params: [], connectionId: "c", connectionName: "Prod Pod", connectionKind: "fusion",
    ranAt: 0, firstRanAt: 0, runs: 1, durationMs: 1, rowCount: 1, error: null, pinned: false, ...over,
  });
  const entries = [
    entry("1", "select * from AP_INVOICES_ALL", { pinned: true }),
    entry("2", "select * from hz_parties", { error: "ORA-00942", connectionName: "Test DB" }),
    entry("3", "update t set x = 1"),
  ];
  const ids = (list: HistoryEntry[]) => list.map((e) => e.id);

  it.each([
    ["all", "", ["1", "2", "3"]],
    ["pinned", "", ["1"]],
    ["failed", "", ["2"]],
    ["all", "  SELECT   invoices ", ["1"]],
    ["all", "test parties", ["2"]], // words may come from the connection name
    ["all", "prod select", ["1"]],
    ["failed", "invoices", []],
  ] as const)("scope %s, search %j", (scope, search, expected) => {
    expect(ids(filterHistory(entries, scope, search))).toEqual(expected);
  });
});
