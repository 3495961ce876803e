// The grid's header and rows, memoised: a scroll step or a new page redraws
// only the lines that come into view, not the ones already shown.
import { memo } from "react";
import { Tip } from "../ui/Tooltip";
import { rowCells, type PackedRow } from "./packedRows";
import type { ColumnMeta } from "./queryResult";
import { TypeIcon } from "./TypeIcon";

export const ROW_PX = 24;
export const HEADER_PX = 28;

type Layout = { columns: ColumnMeta[]; widths: number[]; numberWidth: number; totalWidth: number };

export const GridHeader = memo(function GridHeader({ columns, widths, numberWidth }: Layout) {
  return (
    <div role="row" className="sticky top-0 z-10 flex border-b border-line bg-raised font-sans" style={{ height: HEADER_PX }}>
      <div role="columnheader" className="flex shrink-0 items-center justify-end px-2 text-faint" style={{ width: numberWidth }}>
        #
      </div>
      {columns.map((c, i) => (
        <Tip key={`${i}:${c.name}`} label={c.typeLabel}>
          <div role="columnheader" className="flex shrink-0 items-center gap-1.5 border-l border-line px-2 font-semibold" style={{ width: widths[i] }}>
            <TypeIcon family={c.family} label={c.typeLabel} />
            <span className="truncate">{c.name}</span>
          </div>
        </Tip>
      ))}
    </div>
  );
});

type RowProps = {
  columns: ColumnMeta[];
  row: PackedRow;
  index: number;
  /** The selected cell's column when the selection is in this row. */
  selectedColumn: string | null;
};

/**
 * The sizes of the grid's lines and cells, as style rules for the grid whose class is `scope`. Lines and
 * cells carry no style of their own: with one each, a 100,000-row result paged through and closed left the
 * page's process holding about 13 MiB more after the close.
 */
export function gridSizeRules(scope: string, { widths, numberWidth, totalWidth }: Layout): string {
  const rule = (selector: string, body: string) => `.${scope} ${selector} { ${body} }`;
  return [
    rule(".grid-line", `width: ${totalWidth}px; height: ${ROW_PX}px; line-height: ${ROW_PX - 1}px`),
    rule(".grid-number", `width: ${numberWidth}px`),
    ...widths.map((width, i) => rule(`.grid-col-${i}`, `width: ${width}px`)),
  ].join("\n");
}

// Cells are plain blocks (no flex, no inner box) and each line is laid out on
// its own: new lines coming into view cost little layout. Their look is the
// grid-line, grid-number and grid-cell classes of index.css, cheap to style.
const SELECTED = "outline-2 -outline-offset-2 outline-accent";

export const GridRow = memo(function GridRow({ row, index, selectedColumn, columns }: RowProps) {
  const cells = rowCells(row);
  return (
    <div role="row" className="grid-line">
      <div className="grid-number">{index + 1}</div>
      {columns.map((c, i) => {
        const value = cells[i];
        const selected = selectedColumn === c.name;
        return (
          <div
            key={`${i}:${c.name}`}
            role="gridcell"
            aria-selected={selected}
            data-row={index}
            data-col={c.name}
            className={`grid-cell grid-col-${i}${c.family === "number" ? " grid-figure" : ""}${selected ? ` ${SELECTED}` : ""}`}
          >
            {value == null ? <span className="text-faint italic">NULL</span> : value}
          </div>
        );
      })}
    </div>
  );
});
