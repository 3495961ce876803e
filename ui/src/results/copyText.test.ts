import { describe, expect, it } from "vitest";
import { cellText, rowsText } from "./copyText";
import type { Row } from "./queryResult";

const columns = ["ID", "NOTE", "EMPTY"];
const rows: Row[] = [
  { ID: "1", NOTE: "tab\there\r\nand\n\nbreaks", EMPTY: null },
  { ID: "2", NOTE: 'say "hi", then; go' }, // EMPTY absent: reads as null
];

describe("copy text", () => {
  it.each([
    ["a cell with a tab and line breaks becomes one line", cellText(rows[0].NOTE), "tab here and breaks"],
    ["a null cell is empty", cellText(null), ""],
    ["a row with tabs, no header", rowsText(columns, [rows[0]], "\t", false), "1\ttab here and breaks\t"],
    ["a row with headers", rowsText(columns, [rows[1]], "\t", true), 'ID\tNOTE\tEMPTY\r\n2\tsay "hi", then; go\t'],
    [
      "all rows as CSV quote quotes, commas, line breaks and ';'",
      rowsText(columns, rows, ",", true),
      'ID,NOTE,EMPTY\r\n1,"tab\there\r\nand\n\nbreaks",\r\n2,"say ""hi"", then; go",',
    ],
    ["a lone ';' is quoted although the delimiter is ','", rowsText(["A"], [{ A: "a;b" }], ",", false), '"a;b"'],
    ["no rows with headers is the header line", rowsText(columns, [], ",", true), "ID,NOTE,EMPTY"],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});
