// The grid's copy commands over the loaded rows.
import { writeClipboard } from "../lib/clipboard";
import { cellText, rowsText, type Delimiter } from "./copyText";
import { gridColumns, type QueryResult } from "./queryResult";

export type CellRef = { row: number; column: string };

const names = (result: QueryResult) => gridColumns(result).map((c) => c.name);

export function copyCell(result: QueryResult, cell: CellRef): void {
  void writeClipboard(cellText(result.rows[cell.row]?.[cell.column]));
}

export function copyRow(result: QueryResult, cell: CellRef, header: boolean): void {
  const row = result.rows[cell.row];
  if (row) void writeClipboard(rowsText(names(result), [row], "\t", header));
}

export function copyAll(result: QueryResult, delimiter: Delimiter): void {
  void writeClipboard(rowsText(names(result), result.rows, delimiter, true));
}
