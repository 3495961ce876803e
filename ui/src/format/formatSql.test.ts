import { describe, expect, it } from "vitest";
import { formatSql, NOTHING_TO_FORMAT, WOULD_CHANGE } from "./formatSql";
import { DEFAULT_FORMATTER, overDefaults, type FormatterSettings } from "./formatterSettings";

const settings = (over: Partial<FormatterSettings> = {}) => ({ ...DEFAULT_FORMATTER, ...over });
const ok = (text: string, changed = true) => ({ ok: true, text, changed });

describe("formatting a text", () => {
  const cases: [string, string, Partial<FormatterSettings>, unknown][] = [
    ["upper-cases keywords with a 4-space indent", "select a from t where x = :p", {}, ok("SELECT\n    a\nFROM\n    t\nWHERE\n    x = :p")],
    ["lower case is accepted: letter case is not the statement", "SELECT A FROM T", { keywordCase: "lower", indent: 2 }, ok("select\n  A\nfrom\n  T")],
    ["an already formatted text is unchanged", "SELECT\n    a\nFROM\n    t", {}, ok("SELECT\n    a\nFROM\n    t", false)],
    ["a final line feed is kept", "select a from t\n", {}, ok("SELECT\n    a\nFROM\n    t\n")],
    ["CR LF line ends stay CR LF", "select a\r\nfrom t\r\n", {}, ok("SELECT\r\n    a\r\nFROM\r\n    t\r\n")],
    ["AND/OR at the end of the line", "select a from t where x = 1 and y = 2", { logicalOperatorNewline: "after", indent: 2 }, ok("SELECT\n  a\nFROM\n  t\nWHERE\n  x = 1 AND\n  y = 2")],
    ["one blank line between statements", "select 1 from dual; select 2 from dual;", { linesBetweenQueries: 1, indent: 2 }, ok("SELECT\n  1\nFROM\n  dual;\n\nSELECT\n  2\nFROM\n  dual;")],
    ["a blank text is refused", "  \n ", {}, { ok: false, reason: NOTHING_TO_FORMAT }],
    ["a parse failure gives the first line of the formatter's message", "select (((1 from dual", {}, { ok: false, reason: "Couldn't parse the SQL: Parse error at token: «EOF» at line 1 column 22" }],
  ];
  it.each(cases)("%s", (_name, input, over, expected) => {
    expect(formatSql(input, settings(over))).toEqual(expected);
  });

  it.each([
    ["drops a token", (t: string) => t.replace(" distinct", "")],
    ["rewrites an operator", (t: string) => t.replace("!=", "<>")],
  ])("a formatter that %s is refused", (_name, broken) => {
    expect(formatSql("select distinct a from t where a != 1", settings(), broken)).toEqual({ ok: false, reason: WOULD_CHANGE });
  });
});

describe("stored settings over the defaults", () => {
  it("take each well-typed field and ignore the rest", () => {
    expect(overDefaults(DEFAULT_FORMATTER, { indent: 2, keywordCase: null, linesBetweenQueries: "1", extra: true })).toEqual({
      ...DEFAULT_FORMATTER,
      indent: 2,
    });
    expect(overDefaults(DEFAULT_FORMATTER, null)).toBe(DEFAULT_FORMATTER);
  });
});
