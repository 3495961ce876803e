import { describe, expect, it } from "vitest";
import type { ColumnInfo, TableMeta } from "../bridge";
import { complete, SQL_WORDS, type CompletionSources, type CursorText } from "./completion";

/** The text with "|" marking the cursor. */
function at(marked: string): CursorText {
  const offset = marked.indexOf("|");
  const text = marked.replace("|", "");
  const lineStart = text.lastIndexOf("\n", offset - 1) + 1;
  const lineEnd = text.indexOf("\n", offset);
  return { text, offset, lineBefore: text.slice(lineStart, offset), lineAfter: text.slice(offset, lineEnd < 0 ? undefined : lineEnd) };
}

const col = (name: string, sequence: number, more: Partial<ColumnInfo> = {}): ColumnInfo => ({ name, dataType: "NUMBER", description: "", sequence, ...more });
const table = (name: string, more: Partial<TableMeta> = {}): TableMeta => ({ name, application: "AP", description: "", ...more });

/** A catalog answering from fixed lists, recording what was asked. */
function catalog(columns: Record<string, ColumnInfo[]>, tables: TableMeta[] = [], more: Partial<CompletionSources> = {}) {
  const asked: string[] = [];
  const sources: CompletionSources = {
    connectionId: "c1",
    autoAlias: true,
    columns: async (_id, t) => (asked.push(`columns ${t}`), columns[t] ?? []),
    tables: async (_id, prefix, limit) => (asked.push(`tables ${prefix} ${limit}`), tables.filter((x) => x.name.startsWith(prefix.toUpperCase()))),
    ...more,
  };
  return { sources, asked };
}

const labels = (c: Awaited<ReturnType<typeof complete>>) => c.suggestions.map((s) => s.label);

describe("columns after a reference and a dot", () => {
  const cols = { AP_INVOICES_ALL: [col("INVOICE_ID", 1, { description: "Invoice <b>id</b>" }), col("VENDOR_ID", 12, { dataType: "VARCHAR2(30)" })] };
  const sql = "select aia.| from ap_invoices_all aia join poz_suppliers ps on ps.vendor_id = aia.vendor_id";

  it("proposes every column of the aliased table, as fields with type, table and plain description", async () => {
    const { sources } = catalog(cols);
    const answer = await complete(at(sql), sources);
    expect(answer.word).toBe("");
    expect(answer.suggestions).toEqual([
      { kind: "column", label: "INVOICE_ID", detail: "NUMBER  ·  AP_INVOICES_ALL", documentation: "Invoice <b>id</b>", insertText: "INVOICE_ID", snippet: false, sortText: "00001" },
      { kind: "column", label: "VENDOR_ID", detail: "VARCHAR2(30)  ·  AP_INVOICES_ALL", documentation: undefined, insertText: "VENDOR_ID", snippet: false, sortText: "00012" },
    ]);
  });

  it.each([
    ["an alias, with the start of a name typed", "select aia.ven| from ap_invoices_all aia", "ven", "AP_INVOICES_ALL"],
    ["a table that is not in the statement", "select emp.| from dual", "", "EMP"],
    ["a schema-qualified table", "select * from x where hr.employees.|", "", "EMPLOYEES"],
  ])("%s", async (_what, marked, word, asked) => {
    const { sources, asked: calls } = catalog({});
    expect((await complete(at(marked), sources)).word).toBe(word);
    expect(calls).toEqual([`columns ${asked}`]);
  });

  it("answers nothing without a connection whose catalog applies", async () => {
    const { sources, asked } = catalog(cols, [], { connectionId: null });
    expect(await complete(at(sql), sources)).toEqual({ word: "", suggestions: [] });
    expect(asked).toEqual([]);
  });
});

describe("the combined answer", () => {
  it("holds columns in scope, then tables with aliases, then SQL words, searched together", async () => {
    const { sources, asked } = catalog(
      { EMP: [col("SAL", 3), col("ENAME", 2), col("DEPTNO", 8)], DEPT: [col("DNAME", 2)] },
      [table("DEPARTMENTS", { application: "HR", description: "All departments" })],
    );
    const answer = await complete(at("select * from emp e join d|"), sources);
    expect(answer.word).toBe("d");
    expect(asked).toEqual(["columns EMP", "tables d 40"]);
    // Columns whose name holds the word, the table with its alias, the words that start with it.
    expect(answer.suggestions.map((s) => [s.kind, s.label, s.detail, s.insertText, s.sortText])).toEqual([
      ["column", "DEPTNO", "NUMBER  ·  EMP", "DEPTNO", "00008"],
      ["table", "DEPARTMENTS", "HR  ·  as d", "DEPARTMENTS ${1:d}", "1DEPARTMENTS"],
      ["keyword", "DISTINCT", undefined, "DISTINCT", "2DISTINCT"],
      ["keyword", "DESC", undefined, "DESC", "2DESC"],
      ["keyword", "DECODE", undefined, "DECODE", "2DECODE"],
      ["keyword", "DUAL", undefined, "DUAL", "2DUAL"],
    ]);
    expect(answer.suggestions[1]).toMatchObject({ snippet: true, documentation: "All departments" });
  });

  it("asks for the columns of the first eight tables in scope only", async () => {
    const names = ["T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9"];
    const { sources, asked } = catalog(Object.fromEntries(names.map((n) => [n, [col(`${n}_ID`, 1)]])));
    const answer = await complete(at(`select | from ${names.join(", ")}`), sources);
    expect(asked).toEqual(names.slice(0, 8).map((n) => `columns ${n}`));
    expect(labels(answer).filter((l) => l.endsWith("_ID"))).toEqual(names.slice(0, 8).map((n) => `${n}_ID`));
    // An empty word: no table search, every SQL word.
    expect(labels(answer).slice(8)).toEqual(SQL_WORDS);
  });

  it("without a connection proposes SQL words only", async () => {
    const { sources, asked } = catalog({ EMP: [col("SAL", 1)] }, [table("SALES")], { connectionId: null });
    expect(labels(await complete(at("select s| from emp"), sources))).toEqual(["SELECT", "SUM", "SYSDATE", "START WITH"]);
    expect(asked).toEqual([]);
  });

  it("fails as a whole when the table search fails", async () => {
    const { sources } = catalog({}, [], { tables: () => Promise.reject("metadata cache poisoned") });
    await expect(complete(at("select * from a|"), sources)).rejects.toBe("metadata cache poisoned");
  });

  it("reads the statement at the cursor only", async () => {
    const { sources, asked } = catalog({});
    await complete(at("select * from a1;\nselect | from b2;\nselect * from c3"), sources);
    expect(asked).toEqual(["columns B2"]);
  });
});

describe("a generated alias", () => {
  const tables = [table("AP_INVOICES_ALL"), table("EMP"), table("ORDER_NUMBERS"), table("V$SESSION", { application: "" })];
  it.each([
    ["right after FROM", "select * from AP|", "aia"],
    ["after a comma in a FROM list", "select * from ap_invoices_all aia, AP|", "aia1"],
    ["before a clause word", "select * from AP| where 1 = 1", "aia"],
    ["not after WHERE", "select * from t where AP|", null],
    ["not when a name follows on the line", "select * from AP| x", null],
    ["not in the middle of a word", "select * from AP|_INV", null],
    ["a reserved short word is avoided", "select * from OR|", "on1"],
    ["the half-typed name takes no alias away", "select * from e|", "e"],
  ])("%s", async (_what, marked, alias) => {
    const { sources } = catalog({}, tables);
    const proposed = (await complete(at(marked), sources)).suggestions.filter((s) => s.kind === "table");
    expect(proposed.length).toBeGreaterThan(0);
    for (const s of proposed) expect(s.snippet).toBe(alias !== null);
    if (alias) expect(proposed[0].detail).toBe(`AP  ·  as ${alias}`);
  });

  it("not when the setting is off", async () => {
    const { sources } = catalog({}, tables, { autoAlias: false });
    const [s] = (await complete(at("select * from AP|"), sources)).suggestions;
    expect(s).toMatchObject({ label: "AP_INVOICES_ALL", detail: "AP", insertText: "AP_INVOICES_ALL", snippet: false });
  });

  it("keeps a name's own $ out of the snippet syntax", async () => {
    const { sources } = catalog({}, tables);
    const [s] = (await complete(at("select * from V|"), sources)).suggestions;
    expect(s).toMatchObject({ label: "V$SESSION", detail: "  ·  as vs", insertText: "V\\$SESSION ${1:vs}", snippet: true });
  });
});
