// Column widths in pixels, guessed once from the header and the first rows
// (measuring every cell of a large result would cost more than it helps).
import type { ColumnMeta, Row } from "./queryResult";

const CHAR_PX = 7.3;
const PAD_PX = 20;
// The header's sans-serif bold name beside its type icon.
const HEADER_CHAR_PX = 7.6;
const HEADER_ICON_PX = 20;
const MIN_PX = 64;
const MAX_PX = 360;
const SAMPLE_ROWS = 100;

export function columnWidths(columns: ColumnMeta[], rows: Row[]): number[] {
  const sample = rows.slice(0, SAMPLE_ROWS);
  return columns.map((c) => {
    let chars = 0;
    for (const row of sample) chars = Math.max(chars, (row[c.name] ?? "NULL").length);
    const px = Math.max(chars * CHAR_PX, c.name.length * HEADER_CHAR_PX + HEADER_ICON_PX) + PAD_PX;
    return Math.round(Math.min(MAX_PX, Math.max(MIN_PX, px)));
  });
}

export function rowNumberWidth(rowCount: number): number {
  return Math.max(40, String(rowCount).length * 8 + 16);
}
