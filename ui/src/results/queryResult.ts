// One page of results as execute_sql answers it, and the column list the grid
// draws from it.

export type ColumnFamily = "number" | "text" | "date" | "timestamp" | "interval" | "lob" | "binary" | "other";

export type ColumnMeta = {
  name: string;
  family: ColumnFamily | string;
  typeLabel: string;
  typeCode?: number | null;
  typeName?: string | null;
  maxLen?: number | null;
};

/** Column name to cell text; an absent name reads as null. */
export type Row = Record<string, string | null | undefined>;

export type QueryResult = {
  columns: string[];
  columnMeta?: ColumnMeta[] | null;
  rows: Row[];
  rowCount: number;
  maxRows: number;
  durationMs: number;
};

/** `columnMeta` when there is any, else an unknown column per name. */
export function gridColumns(result: Pick<QueryResult, "columns" | "columnMeta">): ColumnMeta[] {
  if (result.columnMeta && result.columnMeta.length > 0) return result.columnMeta;
  return result.columns.map((name) => ({ name, family: "other", typeLabel: "UNKNOWN" }));
}
