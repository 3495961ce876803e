// The export dialog's rules and texts: whether a query is ordered, the
// ordered wrap, the locale's delimiter, the row limit, the file name and the
// phase line.
import type { StoredParam } from "../session/types";

export type ExportFormat = "csv" | "xlsx";
export type Delimiter = ";" | "," | "\t";

export const FORMATS: { value: ExportFormat; label: string }[] = [
  { value: "csv", label: "CSV (Excel-friendly)" },
  { value: "xlsx", label: "Excel workbook (.xlsx)" },
];

export const DELIMITERS: { value: Delimiter; label: string }[] = [
  { value: ";", label: "Semicolon ;" },
  { value: ",", label: "Comma ," },
  { value: "\t", label: "Tab" },
];

export const DEFAULT_ROW_LIMIT = "200000";

/** The save dialog's filter for each format. */
export const FILE_FILTERS: Record<ExportFormat, { name: string; extensions: string[] }[]> = {
  csv: [{ name: "CSV", extensions: ["csv"] }],
  xlsx: [{ name: "Excel", extensions: ["xlsx"] }],
};

// "order" and "by" as whole words (an identifier's letters, digits, _, $ and #
// around them make another word), with white space between, in any case and
// anywhere, comments included.
const ORDER_BY = /(?<![\p{L}\p{N}_$#])order\s+by(?![\p{L}\p{N}_$#])/iu;

export function hasOrderBy(sql: string): boolean {
  return ORDER_BY.test(sql);
}

/**
 * The query under a stable order for this export. Its trailing semicolons and
 * white space go, and the closing parenthesis stands on a line of its own, so
 * that a statement ending in a `--` comment stays whole.
 */
export function orderedSql(sql: string): string {
  return `select * from (${sql.replace(/[\s;]+$/u, "")}\n) order by 1`;
}

/** ";" where the locale writes 1.5 with a decimal comma, else ",". */
export function defaultDelimiter(locale?: string): Delimiter {
  const decimal = new Intl.NumberFormat(locale).formatToParts(1.5).find((p) => p.type === "decimal");
  return decimal?.value === "," ? ";" : ",";
}

/** Keeps the digits of what was typed. */
export function rowLimitInput(typed: string): string {
  return typed.replace(/\D/gu, "");
}

/**
 * The row limit, or null while it is not a whole number from 1 up to the
 * largest the page can send exactly (2^53 − 1).
 */
export function rowLimitValue(text: string): number | null {
  if (!/^\d+$/u.test(text)) return null;
  const n = BigInt(text);
  if (n < 1n || n > BigInt(Number.MAX_SAFE_INTEGER)) return null;
  return Number(n);
}

/** The tab's title without a final ".sql", or "query" when nothing is left. */
export function suggestedName(title: string): string {
  return title.replace(/\.sql$/iu, "") || "query";
}

/** What export_query reads: `delimiter` for CSV only; `maxRows` a whole number. */
export type ExportRequest = {
  sql: string;
  params: StoredParam[];
  path: string;
  format: ExportFormat;
  maxRows: number;
  delimiter?: string;
  connectionId: string | null;
};

export type ExportResult = { rows: number; pages: number; path: string; cancelled: boolean; capped: boolean };
export type ExportProgress = { rows: number; pages: number };

export type ExportPhase =
  | { kind: "idle" }
  | { kind: "running"; progress: ExportProgress }
  | { kind: "done"; result: ExportResult }
  | { kind: "error"; error: string };

export function runningText(progress: ExportProgress, locale?: string): string {
  if (progress.pages === 0) return "Running the first page…";
  return `${grouped(progress.rows, locale)} rows written (page ${progress.pages})…`;
}

export function doneText(result: ExportResult, locale?: string): string {
  const pages = `${result.pages} ${result.pages === 1 ? "page" : "pages"}`;
  const why = result.cancelled ? " — cancelled, partial file kept" : result.capped ? " — row limit reached, the query had more" : "";
  return `${grouped(result.rows, locale)} rows in ${pages}${why}`;
}

function grouped(n: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(n);
}
