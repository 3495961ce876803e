import { describe, expect, it } from "vitest";
import { packRows, rowCells, shownResult, unpackRow } from "./packedRows";

describe("packed rows", () => {
  const names = ["ID", "NOTE", "EMPTY"];

  it("keeps every cell as it was: text with quotes, separators and line breaks, empty text, NULL, an absent column", () => {
    const rows = [
      { ID: "1", NOTE: 'say "hi",\t\u0001[x]\r\n\\', EMPTY: null },
      { ID: "", NOTE: "\u00e9\u{1F600}" }, // EMPTY absent: reads as NULL
    ];
    const packed = packRows(names, rows);
    expect(packed.map(rowCells)).toEqual([
      ["1", 'say "hi",\t\u0001[x]\r\n\\', null],
      ["", "\u00e9\u{1F600}", null],
    ]);
    expect(unpackRow(names, packed[1])).toEqual({ ID: "", NOTE: "\u00e9\u{1F600}", EMPTY: null });
  });

  it("packs a first page in the order of the grid's columns, the column list when there is no column detail", () => {
    const page = { columns: ["B", "A"], rows: [{ A: "a", B: "b" }], rowCount: 1, maxRows: 20, durationMs: 3 };
    expect(shownResult(page).rows.map(rowCells)).toEqual([["b", "a"]]);
    const described = { ...page, columnMeta: [{ name: "A", family: "text", typeLabel: "VARCHAR2" }, { name: "B", family: "text", typeLabel: "VARCHAR2" }] };
    expect(shownResult(described).rows.map(rowCells)).toEqual([["a", "b"]]);
  });
});
