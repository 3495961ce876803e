// Column widths in pixels, guessed once from the header and the first rows
// (measuring every cell of a large result would cost more than it helps).
// A column is never narrower than its header's name, up to the column cap.
import type { ColumnMeta, Row } from "./queryResult";

// Values are in the monospace face: every character has the same advance.
const CHAR_PX = 7.3;
const PAD_PX = 20;
// The header: its padding, the type icon with its gap, the border and a
// pixel or two so that rounding never ellipsises a name that fits.
const HEADER_CHROME_PX = 16 + 12 + 6 + 1 + 3;
// Used where nothing can measure text (no document): wide for bold capitals.
const HEADER_CHAR_PX = 8.6;
const MIN_PX = 64;
const MAX_COLUMN_PX = 360;
/** How many of the first rows the widths are guessed from. */
export const SAMPLE_ROWS = 100;

export type TextWidth = (text: string) => number;

let canvas: HTMLCanvasElement | null = null;
const estimate: TextWidth = (name) => name.length * HEADER_CHAR_PX;

/**
 * Measures header names as the grid draws them (12 px, semibold, in the
 * interface's face) with a canvas; an estimate where there is none.
 */
function headerNameWidth(): TextWidth {
  if (typeof document === "undefined") return estimate;
  canvas ??= document.createElement("canvas");
  const ctx = canvas.getContext("2d");
  if (!ctx) return estimate;
  ctx.font = `600 12px ${getComputedStyle(document.body).fontFamily}`;
  return (name) => ctx.measureText(name).width;
}

export function columnWidths(columns: ColumnMeta[], rows: Row[], nameWidth: TextWidth = headerNameWidth()): number[] {
  const sample = rows.slice(0, SAMPLE_ROWS);
  return columns.map((c) => {
    let chars = 0;
    for (const row of sample) chars = Math.max(chars, (row[c.name] ?? "NULL").length);
    const px = Math.max(chars * CHAR_PX + PAD_PX, Math.ceil(nameWidth(c.name)) + HEADER_CHROME_PX);
    return Math.round(Math.min(MAX_COLUMN_PX, Math.max(MIN_PX, px)));
  });
}

export function rowNumberWidth(rowCount: number): number {
  return Math.max(40, String(rowCount).length * 8 + 16);
}
