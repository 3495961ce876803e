// The results grid: a fixed header, one line per loaded row drawn only while
// in view (so rows can grow page by page without limit), cell selection with
// Ctrl+C, the copy menu, and the load-more line below the rows.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useId, useMemo, useRef, useState, type HTMLAttributes, type KeyboardEvent, type MouseEvent, type Ref } from "react";
import { holdCaret } from "../editor/caretHold";
import type { TabRunState } from "../run/runState";
import { columnWidths, rowNumberWidth, SAMPLE_ROWS } from "./columnWidths";
import { GridMenu, type CellRef } from "./GridMenu";
import { copyCell } from "./gridCopy";
import { GridHeader, GridRow, gridSizeRules, HEADER_PX, ROW_PX } from "./GridParts";
import { LoadMoreLine } from "./LoadMoreLine";
import { unpackRow, type ShownResult } from "./packedRows";
import { gridColumns } from "./queryResult";

export { ROW_PX } from "./GridParts";

// The virtualizer re-measures every row whenever its count changes. Counting
// in blocks keeps a page append from paying for all the rows loaded before it;
// the lines past the loaded rows are simply not drawn, and the box below is
// exactly as tall as the loaded rows, so they can't be scrolled to.
const COUNT_BLOCK = 1024;
const virtualCount = (loaded: number) => Math.ceil(loaded / COUNT_BLOCK) * COUNT_BLOCK;

function cellAt(target: EventTarget): CellRef | null {
  const cell = target instanceof Element ? target.closest<HTMLElement>("[data-col]") : null;
  if (!cell) return null;
  return { row: Number(cell.dataset.row), column: cell.dataset.col! };
}

const textSelected = () => {
  const s = window.getSelection();
  return !!s && !s.isCollapsed && s.toString() !== "";
};

// The menu's trigger (the scroller) is its own component: a scroll step redraws the rows that come into
// view, not the context menu around them.
export function ResultGrid({ result, run }: { result: ShownResult; run: TabRunState }) {
  const [menuCell, setMenuCell] = useState<CellRef | null>(null);
  return (
    <GridMenu result={result} cell={menuCell}>
      <GridScroller result={result} run={run} onMenuCell={setMenuCell} />
    </GridMenu>
  );
}

type ScrollerProps = HTMLAttributes<HTMLDivElement> & {
  result: ShownResult;
  run: TabRunState;
  onMenuCell: (cell: CellRef | null) => void;
  /** The menu's own handle on the scroller. */
  ref?: Ref<HTMLDivElement>;
};

function GridScroller({ result, run, onMenuCell, ref, style, onContextMenu, ...fromMenu }: ScrollerProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const setScroller = useCallback(
    (el: HTMLDivElement | null) => {
      scroller.current = el;
      if (typeof ref === "function") ref(el);
      else if (ref) ref.current = el;
    },
    [ref],
  );
  const columns = useMemo(() => gridColumns(result), [result.columns, result.columnMeta]);
  // Widths from the first page only: later pages never make the columns jump.
  const widths = useMemo(() => {
    const names = columns.map((c) => c.name);
    return columnWidths(columns, result.rows.slice(0, SAMPLE_ROWS).map((row) => unpackRow(names, row)));
  }, [columns]);
  const loaded = result.rows.length;
  const numberWidth = rowNumberWidth(loaded);
  const layout = useMemo(
    () => ({ columns, widths, numberWidth, totalWidth: numberWidth + widths.reduce((a, b) => a + b, 0) }),
    [columns, widths, numberWidth],
  );
  const scope = `grid-${useId().replace(/[^\w-]/g, "")}`;
  const sizeRules = useMemo(() => gridSizeRules(scope, layout), [scope, layout]);
  const [selected, setSelected] = useState<CellRef | null>(null);

  const rows = useVirtualizer({
    count: virtualCount(loaded),
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_PX,
    overscan: 12,
    scrollMargin: HEADER_PX,
  });
  // The lines in view are consecutive: they follow one another in a block moved down to the first of them.
  const inView = rows.getVirtualItems().filter((v) => v.index < loaded);
  const firstTop = inView.length ? inView[0].start - HEADER_PX : 0;

  const onKeyDown = (e: KeyboardEvent) => {
    if (!(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== "c" || !selected || textSelected()) return;
    e.preventDefault();
    copyCell(result, selected);
  };

  return (
    <div
      {...fromMenu}
      ref={setScroller}
      role="grid"
      aria-label="Results"
      aria-rowcount={result.rows.length + 1}
      tabIndex={0}
      className={`grid-scroll ${scope} h-full overflow-auto font-mono text-xs outline-none`}
      // Its size comes from the panel, never from its rows: a page of rows is laid out inside the grid
      // alone, not through the whole window.
      style={{ ...style, contain: "strict" }}
      onKeyDown={onKeyDown}
      onScroll={holdCaret}
      onClick={(e: MouseEvent) => setSelected(cellAt(e.target))}
      onContextMenu={(e: MouseEvent<HTMLDivElement>) => {
        onMenuCell(cellAt(e.target));
        onContextMenu?.(e);
      }}
    >
      <style>{sizeRules}</style>
      <div style={{ width: layout.totalWidth, minWidth: "100%" }}>
        <GridHeader {...layout} />
        <div style={{ height: loaded * ROW_PX }}>
          <div style={{ transform: `translateY(${firstTop}px)` }}>
            {inView.map((v) => (
              <GridRow
                key={v.index}
                columns={columns}
                row={result.rows[v.index]}
                index={v.index}
                selectedColumn={selected?.row === v.index ? selected.column : null}
              />
            ))}
          </div>
        </div>
        <LoadMoreLine run={run} root={scroller} />
      </div>
    </div>
  );
}
