// Loaded rows as clipboard text: tab-separated (values flattened to one line,
// nothing quoted) or comma-separated (quoted where a spreadsheet needs it).
import type { Row } from "./queryResult";

export type Delimiter = "\t" | ",";

function tsvValue(value: string | null | undefined): string {
  return value == null ? "" : value.replace(/[\t\r\n]+/g, " ");
}

// ";" is quoted too, so a spreadsheet set to a ";" list separator still reads the value whole.
function csvValue(value: string | null | undefined): string {
  if (value == null) return "";
  return /[",\r\n;]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
}

const VALUE = { "\t": tsvValue, ",": csvValue } as const;

export function cellText(value: string | null | undefined): string {
  return tsvValue(value);
}

/** Rows joined with CR LF, the header line first when asked for. */
export function rowsText(columns: string[], rows: Row[], delimiter: Delimiter, header: boolean): string {
  const value = VALUE[delimiter];
  const lines = rows.map((row) => columns.map((c) => value(row[c])).join(delimiter));
  if (header) lines.unshift(columns.map((c) => value(c)).join(delimiter));
  return lines.join("\r\n");
}
