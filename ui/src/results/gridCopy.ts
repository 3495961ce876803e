// The grid's copy commands over the loaded rows.
import { writeClipboard } from "../lib/clipboard";
import { cellText, rowsText, type Delimiter } from "./copyText";
import { columnNames, unpackRow, type ShownResult } from "./packedRows";

export type CellRef = { row: number; column: string };

export function copyCell(result: ShownResult, cell: CellRef): void {
  const row = result.rows[cell.row];
  void writeClipboard(cellText(row && unpackRow(columnNames(result), row)[cell.column]));
}

export function copyRow(result: ShownResult, cell: CellRef, header: boolean): void {
  const row = result.rows[cell.row];
  if (!row) return;
  const names = columnNames(result);
  void writeClipboard(rowsText(names, [unpackRow(names, row)], "\t", header));
}

export function copyAll(result: ShownResult, delimiter: Delimiter): void {
  const names = columnNames(result);
  void writeClipboard(rowsText(names, result.rows.map((row) => unpackRow(names, row)), delimiter, true));
}
