import { describe, expect, it } from "vitest";
import { scanBindNames } from "./bindScanner";
import { holdsCode, isPlsql, statementAtCursor } from "./statements";
import { SqlTextIndex, type LineEdit } from "./textIndex";

/** An edit by offsets into the text before it. */
type Edit = { from: number; to: number; text: string };

const lineOf = (text: string, offset: number) => text.slice(0, offset).split("\n").length - 1;

function applied(text: string, edits: Edit[]): string {
  let out = text;
  for (const e of [...edits].sort((a, b) => b.from - a.from)) out = out.slice(0, e.from) + e.text + out.slice(e.to);
  return out;
}

function indexOf(text: string): SqlTextIndex {
  const lines = text.split("\n");
  return new SqlTextIndex(lines.length, (i) => lines[i], "\n");
}

/** The index after the edits, next to what the whole-text functions say of the edited text. */
function edit(index: SqlTextIndex, before: string, edits: Edit[]) {
  const after = applied(before, edits);
  const lines = after.split("\n");
  const lineEdits: LineEdit[] = edits.map((e) => ({ startLine: lineOf(before, e.from), endLine: lineOf(before, e.to), text: e.text }));
  const namesChanged = index.apply(lineEdits, (i) => lines[i]);
  return { after, namesChanged };
}

const offsetOf = (lines: string[], line: number, col: number) => lines.slice(0, line).reduce((n, l) => n + l.length + 1, 0) + col;

/** Everything the index answers must equal the full rescan of `text`, at every cursor position. */
function expectSameAsRescan(index: SqlTextIndex, text: string): void {
  expect(index.bindNames()).toEqual(scanBindNames(text));
  expect(index.isPlsql()).toBe(isPlsql(text));
  const lines = text.split("\n");
  let offset = 0;
  for (let line = 0; line < lines.length; line++) {
    for (let col = 0; col <= lines[line].length; col++) {
      const piece = statementAtCursor(text, offset + col);
      const expected = holdsCode(piece.text) ? { first: lineOf(text, piece.start), last: lineOf(text, piece.end) } : null;
      expect(index.statementAt(line, col), `cursor at ${line}:${col}`).toEqual(expected);
      // The stretch the completion reads gives the same statement when read alone.
      const { from, to } = index.statementWindow(line, col);
      const start = offsetOf(lines, from.line, from.col);
      const window = text.slice(start, offsetOf(lines, to.line, Math.min(to.col, lines[to.line].length)));
      const alone = statementAtCursor(window, offset + col - start);
      expect({ text: alone.text, start: alone.start + start }, `window at ${line}:${col}`).toEqual({ text: piece.text, start: piece.text ? piece.start : alone.start + start });
    }
    offset += lines[line].length + 1;
  }
}

/** "¦…¦" marks what the edit replaces; a single "¦" where it inserts. */
function marked(spec: string, insert: string): { text: string; edit: Edit } {
  const from = spec.indexOf("¦");
  const second = spec.indexOf("¦", from + 1);
  const to = second < 0 ? from : second - 1;
  const text = spec.replace(/¦/g, "");
  return { text, edit: { from, to, text: insert } };
}

describe("text index against the full rescan", () => {
  const cases: [string, string, string][] = [
    ["a letter typed inside a text", "select 'a:b¦' from dual;\nselect :x from dual", "c"],
    ["a quote opened hides the names and separators after it", "select ¦1 from dual;\nselect :x\nfrom dual; select :y from dual", "'"],
    ["a quote closed shows them again", "select '¦ from dual;\nselect :x from dual;\nselect :y", ""],
    ["a doubled quote stays inside the text", "select 'it¦s :no' from dual;\nselect :yes from dual", "''"],
    ["a q-quote's closing removed", "select q'[a ;:n¦]'¦ from dual;\nselect :m from dual", ""],
    ["a q-quote whose delimiter is the line break", "select q'¦\nx ; :a\n' || :b from dual;\nselect 2", "\n"],
    ["a double-quoted name hides a name but not a separator", 'select "a¦" from t;\nselect :b', ";:c"],
    ["a block comment opened over lines", "select 1¦ from dual;\nselect :a from dual;\n*/ select :b", " /*"],
    ["a line comment hides the rest of its line only", "select :a¦ ; select :b\nfrom dual; select :c", " --"],
    ["a PL/SQL block typed at the start", "¦\n  null;\nend;\n/\nselect :a from dual", "begin"],
    ["a with-function split over two lines", "with ¦function f return number is begin return 1; end;\nselect f from dual", "\n\n  "],
    ["a '/' line between two blocks", "begin null; end;\n¦begin :a := 1; end;", "/\n"],
    ["a separator removed joins two statements", "select :a from dual¦;¦\nselect :b from dual", ""],
    ["a separator typed splits one", "select :a from dual\n¦select :b from dual", ";"],
    ["a paste over lines", "select 1;\nsel¦ect :a\nfrom t;\nselect :b¦ from dual;\n", "ect :c;\n\nselect 'x\n'"],
    ["a name typed letter by letter", "select :ab¦ from dual where x = :a", "c"],
    ["everything removed", "¦select :a; select :b¦", ""],
    ["blank pieces give way to the statement before", "select 1;¦\n", "\n  ;\n;"],
    ["many separators on one line, blank pieces between them", "select :a ;; ; ¦ ;;;\n ;; ; select :b ;;", ";"],
    ["many comment pieces on one line, a statement typed among them", "select 1;/*c*/;/*;*/ ;/*c*/¦;/*c*/; -- ;\n;/*c*/;select 2 ;/*c*/", "select 3"],
    ["many comment pieces on one line, the statement between them removed", "/*c*/;/*c*/;¦select 3¦;/*c*/;/*c*/\n;/*c*/; select 2", ""],
    ["a number typed before a q-quote's prefix", "select x¦q'[ ; :a ]' from dual;\nselect :b", "1 1"],
    ["a comment typed after the last statement", "select 1;\n¦", "/* reviewed */"],
    ["comments over lines between two statements", "select 1;\n¦;\nselect 2", "-- a ;\n/* b\n; */ -- c"],
    ["a comment closed over lines shows a statement", "select 1;\n/* x\n¦\n select 2 */", "*/"],
    ["a quote on a line of its own is code", "select 1;\n¦\n;", "'a\n\n'"],
  ];
  it.each(cases)("%s", (_name, spec, insert) => {
    const { text, edit: e } = marked(spec, insert);
    const index = indexOf(text);
    expectSameAsRescan(index, text);
    const { after } = edit(index, text, [e]);
    expectSameAsRescan(index, after);
  });

  it("takes several edits of one change, on the same line and on lines they share", () => {
    const text = "select :a, 'x' from t;\nselect :b\nfrom u;\nselect :d;\nselect 'e' from v";
    const index = indexOf(text);
    const { after } = edit(index, text, [
      { from: 8, to: 8, text: "z" },
      { from: 12, to: 12, text: ";\n" },
      { from: 20, to: 28, text: "/* :c */\n" },
      { from: 53, to: 53, text: "'" },
    ]);
    expectSameAsRescan(index, after);
  });

  it("says whether the names changed, also when only their order did", () => {
    const text = "select :b, :a from t where x = :b";
    const index = indexOf(text);
    expect(edit(index, text, [{ from: 6, to: 6, text: " 1" }]).namesChanged).toBe(false);
    const next = applied(text, [{ from: 6, to: 6, text: " 1" }]);
    const { after, namesChanged } = edit(index, next, [{ from: 9, to: 12, text: "" }]);
    expect(namesChanged).toBe(true);
    expect(index.bindNames()).toEqual(["a", "b"]);
    expect(scanBindNames(after)).toEqual(["a", "b"]);
  });

  it("follows a long run of random edits", () => {
    const pieces = ["'", "''", '"', "q'[", "]'", "nq'{", "}'", "/*", "*/", "--", ";", "\n", "\n/\n", ":a", ":bc", " ", "x",
      "with", "with\n", "\n function", " procedure", "begin", "declare ", "select 1 from dual", "1", "n", "2e"];
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    let text = "select :a from dual;\nselect 'x;' from t where y = :b;\n/* c; */ select 3 from dual";
    const index = indexOf(text);
    for (let step = 0; step < 300; step++) {
      const from = random(text.length + 1);
      const to = Math.min(text.length, from + (random(3) === 0 ? random(12) : 0));
      const e = { from, to, text: random(4) === 0 ? "" : pieces[random(pieces.length)] };
      text = edit(index, text, [e]).after;
      expect(index.bindNames(), `after step ${step}: ${JSON.stringify(text)}`).toEqual(scanBindNames(text));
      expect(index.isPlsql()).toBe(isPlsql(text));
      if (step % 10 === 0) expectSameAsRescan(index, text);
    }
    expectSameAsRescan(index, text);
  });
});
