// The results grid: a fixed header, one line per loaded row drawn only while
// in view (so rows can grow page by page without limit), cell selection with
// Ctrl+C, the copy menu, and the load-more line below the rows.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import type { TabRunState } from "../run/runState";
import { Tip } from "../ui/Tooltip";
import { columnWidths, rowNumberWidth } from "./columnWidths";
import { GridMenu, type CellRef } from "./GridMenu";
import { copyCell } from "./gridCopy";
import { LoadMoreLine } from "./LoadMoreLine";
import { gridColumns, type QueryResult } from "./queryResult";
import { TypeIcon } from "./TypeIcon";

export const ROW_PX = 24;
const HEADER_PX = 28;

function cellAt(target: EventTarget): CellRef | null {
  const cell = target instanceof Element ? target.closest<HTMLElement>("[data-col]") : null;
  if (!cell) return null;
  return { row: Number(cell.dataset.row), column: cell.dataset.col! };
}

const textSelected = () => {
  const s = window.getSelection();
  return !!s && !s.isCollapsed && s.toString() !== "";
};

export function ResultGrid({ result, run }: { result: QueryResult; run: TabRunState }) {
  const scroller = useRef<HTMLDivElement>(null);
  const columns = useMemo(() => gridColumns(result), [result.columns, result.columnMeta]);
  // Widths from the first page only: later pages never make the columns jump.
  const widths = useMemo(() => columnWidths(columns, result.rows), [columns]);
  const numberWidth = rowNumberWidth(result.rows.length);
  const totalWidth = numberWidth + widths.reduce((a, b) => a + b, 0);
  const [selected, setSelected] = useState<CellRef | null>(null);
  const [menuCell, setMenuCell] = useState<CellRef | null>(null);

  const rows = useVirtualizer({
    count: result.rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_PX,
    overscan: 12,
    scrollMargin: HEADER_PX,
  });

  const onKeyDown = (e: KeyboardEvent) => {
    if (!(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== "c" || !selected || textSelected()) return;
    e.preventDefault();
    copyCell(result, selected);
  };

  return (
    <GridMenu result={result} cell={menuCell}>
      <div
        ref={scroller}
        role="grid"
        aria-label="Results"
        aria-rowcount={result.rows.length + 1}
        tabIndex={0}
        className="h-full overflow-auto font-mono text-xs outline-none"
        onKeyDown={onKeyDown}
        onClick={(e: MouseEvent) => setSelected(cellAt(e.target))}
        onContextMenu={(e: MouseEvent) => setMenuCell(cellAt(e.target))}
      >
        <div style={{ width: totalWidth, minWidth: "100%" }}>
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
          <div className="relative" style={{ height: rows.getTotalSize() - HEADER_PX }}>
            {rows.getVirtualItems().map((v) => {
              const row = result.rows[v.index];
              return (
                <div
                  key={v.index}
                  role="row"
                  className="absolute top-0 left-0 flex border-b border-line/60 hover:bg-raised/60"
                  style={{ height: ROW_PX, width: totalWidth, transform: `translateY(${v.start - HEADER_PX}px)` }}
                >
                  <div className="flex shrink-0 items-center justify-end px-2 text-faint" style={{ width: numberWidth }}>
                    {v.index + 1}
                  </div>
                  {columns.map((c, i) => {
                    const value = row[c.name];
                    const isSelected = selected?.row === v.index && selected.column === c.name;
                    return (
                      <div
                        key={`${i}:${c.name}`}
                        role="gridcell"
                        aria-selected={isSelected}
                        data-row={v.index}
                        data-col={c.name}
                        className={`flex shrink-0 items-center overflow-hidden border-l border-line/60 px-2 whitespace-nowrap ${c.family === "number" ? "justify-end tabular-nums" : ""} ${isSelected ? "outline-2 -outline-offset-2 outline-accent" : ""}`}
                        style={{ width: widths[i] }}
                      >
                        {value == null ? <span className="text-faint italic">NULL</span> : <span className="truncate">{value}</span>}
                      </div>
                    );
                  })}
                </div>
              );
            })}
          </div>
          <LoadMoreLine run={run} root={scroller} />
        </div>
      </div>
    </GridMenu>
  );
}
