import { describe, expect, it } from "vitest";
import { defaultDelimiter, doneText, hasOrderBy, orderedSql, rowLimitValue, runningText, suggestedName } from "./exportText";

describe("hasOrderBy", () => {
  it.each([
    ["select * from t order by 1", true],
    ["select * from t ORDER\n\tBy id", true],
    ["select * from t -- order by id\n", true],
    ["select * from t /* ORDER BY */", true],
    ["select * from t", false],
    ["select border by from t", false],
    ["select x order_by from t", false],
    ["select order$by from t", false],
    ["select * from t orderby 1", false],
    ["select * from t order bye", false],
  ])("%j → %s", (sql, ordered) => {
    expect(hasOrderBy(sql)).toBe(ordered);
  });
});

describe("orderedSql", () => {
  it.each([
    ["select * from t", "select * from (select * from t\n) order by 1"],
    ["select * from t;  \n", "select * from (select * from t\n) order by 1"],
    ["select * from t;;", "select * from (select * from t\n) order by 1"],
    ["select * from t -- the lot", "select * from (select * from t -- the lot\n) order by 1"],
  ])("%j", (sql, wrapped) => {
    expect(orderedSql(sql)).toBe(wrapped);
  });
});

describe("defaultDelimiter", () => {
  it.each([
    ["de-DE", ";"],
    ["fr-FR", ";"],
    ["en-US", ","],
    ["ja-JP", ","],
  ])("%s → %j", (locale, delimiter) => {
    expect(defaultDelimiter(locale)).toBe(delimiter);
  });
});

describe("rowLimitValue", () => {
  it.each([
    ["200000", 200000],
    ["1", 1],
    ["007", 7],
    ["9007199254740991", 9007199254740991],
    ["9007199254740992", null],
    ["99999999999999999999", null],
    ["0", null],
    ["", null],
    ["5.0", null],
    ["-1", null],
  ])("%j → %s", (text, value) => {
    expect(rowLimitValue(text)).toBe(value);
  });
});

describe("texts", () => {
  it("names the file after the tab", () => {
    expect(suggestedName("Invoices.SQL")).toBe("Invoices");
    expect(suggestedName("report.sql.sql")).toBe("report.sql");
    expect(suggestedName(".sql")).toBe("query");
    expect(suggestedName("Untitled 2")).toBe("Untitled 2");
  });

  it("groups the row counts the locale's way", () => {
    expect(runningText({ rows: 0, pages: 0 }, "en-US")).toBe("Running the first page…");
    expect(runningText({ rows: 12500, pages: 2 }, "en-US")).toBe("12,500 rows written (page 2)…");
    expect(runningText({ rows: 12500, pages: 2 }, "de-DE")).toBe("12.500 rows written (page 2)…");
    const done = { rows: 1048575, pages: 1, path: "/x.xlsx", cancelled: false, capped: false };
    expect(doneText(done, "en-US")).toBe("1,048,575 rows in 1 page");
    expect(doneText({ ...done, pages: 3, cancelled: true }, "en-US")).toBe("1,048,575 rows in 3 pages — cancelled, partial file kept");
    expect(doneText({ ...done, pages: 3, capped: true }, "en-US")).toBe("1,048,575 rows in 3 pages — row limit reached, the query had more");
  });
});
