import { describe, expect, it } from "vitest";
import { isPlsql, resolveRun, statementAtCursor, type RunTarget } from "./statements";

/** "|" marks the cursor. */
function atCursor(marked: string): string {
  const cursor = marked.indexOf("|");
  return statementAtCursor(marked.slice(0, cursor) + marked.slice(cursor + 1), cursor).text;
}

describe("statement at the cursor", () => {
  const cases: [string, string, string][] = [
    ["right after the ';' runs the first statement", "select 1;|select 2", "select 1"],
    ["anywhere in the second runs the second", "select 1;\nselect| 2", "select 2"],
    ["a single text with ';' does not separate", "select ';' |from dual; select 2", "select ';' from dual"],
    ["a doubled apostrophe stays inside the text", "select 'a'';'| from dual;select 2", "select 'a'';' from dual"],
    ["a line comment with ';' does not separate", "select 1 -- a;b\n|from dual;select 2", "select 1 -- a;b\nfrom dual"],
    ["a block comment with ';' does not separate", "select /* ; */ 1|;select 2", "select /* ; */ 1"],
    ["a double-quoted name with ';' does separate", 'select "a;b|" from t', 'b" from t'],
    ["an empty piece between two ';' runs the one before", "select 1;\n|\n;select 2", "select 1"],
    ["the very start of a text opening with ';' runs the one after", "|;select 2", "select 2"],
    ["after the last ';' with only blanks, the one before", "select 1;\n  |", "select 1"],
    ["the cursor past the end is clamped", "select 1", "select 1"],
    ["a text of blanks gives nothing", "  |  ", ""],
    // Comments alone are no statement: such a piece counts as empty.
    ["a block comment after the last ';' runs the one before", "select 1;\n/* reviewed */|", "select 1"],
    ["a line comment after the last ';' runs the one before", "select 1;\n-- checked|", "select 1"],
    ["comments between two statements run the one before", "select 1;\n-- a\n/* b; */ |-- c\n;select 2", "select 1"],
    ["comments at the start run the one after", "/* header */| ;\nselect 2", "select 2"],
    ["a comment inside a statement belongs to it", "select 1;\n-- the total\nselect| sum(x) from t", "-- the total\nselect sum(x) from t"],
    ["a quoted '--' is code, not a comment", "select 1;\n'--'|", "'--'"],
    ["a text of comments alone keeps its piece", "-- only| a note", "-- only a note"],
    // Many empty pieces on one line: the nearest statement on either side, however far.
    ["blank pieces on one line run the one before", `select 1;${"; ".repeat(50)}|${"; ".repeat(50)}select 2`, "select 1"],
    ["comment pieces on one line run the one before", `select 1;${";/*c*/".repeat(50)}|${";/*c*/".repeat(50)};select 2`, "select 1"],
    ["comment pieces at the line's start run the one after", `${"/*c*/;".repeat(50)}|${"; /*;*/".repeat(50)};select 2`, "select 2"],
  ];
  it.each(cases)("%s", (_name, marked, sql) => {
    expect(atCursor(marked.includes("|") ? marked : marked + "|")).toBe(sql);
  });

  it("reports where the statement lies, for the highlight", () => {
    const text = "select 1;\n\n  select 2\n  from dual;\n";
    const piece = statementAtCursor(text, 14);
    expect(text.slice(piece.start, piece.end)).toBe("select 2\n  from dual");
  });
});

describe("PL/SQL recognition", () => {
  const cases: [string, boolean][] = [
    ["  BEGIN\n  null;\nEND;", true],
    ["declare x number; begin null; end;", true],
    ["WITH\n  FUNCTION f return number is begin return 1; end;\nselect f from dual", true],
    ["with procedure p is begin null; end; select 1 from dual", true],
    ["select 1 from dual; begin null; end;", false],
    ["with functions as (select 1 from dual) select * from functions", false],
    ["beginning_balance", false],
  ];
  it.each(cases)("%j → %s", (text, plsql) => {
    expect(isPlsql(text)).toBe(plsql);
  });
});

describe("run target", () => {
  const target = (text: string, selection: string | null = null, cursorOffset = 0): RunTarget => ({ text, selection, cursorOffset });
  const cases: [string, RunTarget, boolean, { sql: string; scope: string }][] = [
    ["a selection runs as it is, minus its final ';'", target("select 1;select 2", " select 2 ; ", 0), false, { sql: "select 2", scope: "selection" }],
    ["a blank selection is ignored", target("select 1;select 2", " \n ", 12), false, { sql: "select 2", scope: "statement" }],
    ["a text starting with begin runs whole without its final ';'", target("begin\n  null;\nend;\n", null, 0), false, { sql: "begin\n  null;\nend", scope: "whole" }],
    ["PL/SQL mode runs any text whole", target("select 1; select 2;", null, 0), true, { sql: "select 1; select 2", scope: "whole" }],
    ["only one final ';' goes", target("select 1;;", "select 1;;", 0), false, { sql: "select 1;", scope: "selection" }],
    ["a selection of comments alone is nothing to run", target("select 1; -- x", " -- x\n", 0), false, { sql: "", scope: "selection" }],
    ["a whole text of comments alone is nothing to run", target("/* a */ -- b;", null, 0), true, { sql: "", scope: "whole" }],
    ["a text of comments alone is nothing to run at the cursor", target("-- a;\n/* b */;", null, 3), false, { sql: "", scope: "statement" }],
  ];
  it.each(cases)("%s", (_name, t, mode, expected) => {
    expect(resolveRun(t, mode)).toEqual(expected);
  });
});
