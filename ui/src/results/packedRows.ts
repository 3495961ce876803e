// The rows a tab holds, one string per row: the cells in column order as a
// JSON array. Half a million cells of a large result held as separate
// strings left the page's process about 30 MiB fuller after the result was
// closed; a row becomes cells again only while it is drawn or copied.
import { gridColumns, type QueryResult, type Row } from "./queryResult";

export type PackedRow = string & { readonly __packed: unique symbol };

/** A result as a tab holds it: its rows packed in the order of its grid's columns. */
export type ShownResult = Omit<QueryResult, "rows"> & { rows: PackedRow[] };

export const columnNames = (result: Pick<QueryResult, "columns" | "columnMeta">) => gridColumns(result).map((c) => c.name);

export function packRows(names: string[], rows: Row[]): PackedRow[] {
  return rows.map((row) => JSON.stringify(names.map((name) => row[name] ?? null)) as PackedRow);
}

/** The cells of a packed row, in column order; null for a NULL. */
export function rowCells(row: PackedRow): (string | null)[] {
  return JSON.parse(row) as (string | null)[];
}

export function unpackRow(names: string[], row: PackedRow): Row {
  const cells = rowCells(row);
  return Object.fromEntries(names.map((name, i) => [name, cells[i]]));
}

/** A run's first page as the tab holds it. */
export function shownResult(result: QueryResult): ShownResult {
  return { ...result, rows: packRows(columnNames(result), result.rows) };
}
