import { describe, expect, it } from "vitest";
import { scanBindNames } from "./bindScanner";
import { paramsFor, paramsForText } from "./params";
import type { BindParam } from "../session/types";

describe("bind scanner", () => {
  const cases: [string, string, string[]][] = [
    ["a name used three times gives one parameter", "select :a, :b from t where x = :a or y = :a", ["a", "b"]],
    ["names keep their first-occurrence order", "where :z = 1 and :y = 2 and :z = 3", ["z", "y"]],
    ["a colon followed by a digit gives none", "select :1, :_x1, :a$ from dual", ["_x1", "a"]],
    ["of two colons the second starts the name", "select ::abc from dual", ["abc"]],
    ["a line comment hides a name", "select 1 -- :hidden\n, :shown from dual", ["shown"]],
    ["a block comment hides a name, to its end", "select /* :a */ :b /* :c", ["b"]],
    ["a single-quoted text with doubled apostrophes", "select 'it''s :not' || :yes from dual", ["yes"]],
    ["a double-quoted name", 'select ":no" , :yes from dual', ["yes"]],
    ["a q-quote with bracket delimiters", "select q'[it's :no]' , :yes from dual", ["yes"]],
    ["a q-quote with a plain delimiter, nq in capitals", "select NQ'#a ':no' b#' , :yes from dual", ["yes"]],
    ["a q-quote runs to the end without its closing", "select q'{ :no ", []],
    ["q after an identifier character is no q-quote", "select xq'a' , :b from dual", ["b"]],
    ["an unclosed quote runs to the end", "select ':no from dual", []],
    ["date formats with colons are not names", "select to_char(sysdate, 'HH24:MI:SS') from dual where d = :d", ["d"]],
  ];
  it.each(cases)("%s", (_name, text, names) => {
    expect(scanBindNames(text)).toEqual(names);
  });
});

describe("parameters of a text", () => {
  const p = (name: string, value = "", id = `id-${name}`): BindParam => ({ id, name, value, paramType: "STRING", format: null });
  let n = 0;
  const newId = () => `new-${++n}`;

  it("keep values of names that stay, drop gone names, add new empty ones in text order", () => {
    const before = [p("a", "1"), p("gone", "2"), p("b", "3")];
    expect(paramsForText("select :b, :c, :a from dual", before, newId)).toEqual([
      p("b", "3"),
      { id: "new-1", name: "c", value: "", paramType: "STRING", format: null },
      p("a", "1"),
    ]);
  });

  it("are the same list when an edit touches no name", () => {
    const before = [p("a", "1")];
    expect(paramsForText("select :a + 1 from dual", before, newId)).toBe(before);
  });

  it("sent with a statement are only those it uses, in the tab's order", () => {
    const tab = [p("a"), p("b"), p("c")];
    expect(paramsFor("select :c, :a from dual", tab).map((x) => x.name)).toEqual(["a", "c"]);
  });
});
