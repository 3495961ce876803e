// The hit tree of a search: matched rows bright with the query's words
// highlighted, the folders added above them dim. Only the rows in view are
// drawn. A row's menu offers Focus (folders), Reveal in tree and the file
// operations that need no name field.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { ContextMenu } from "../ui/Menu";
import { focusFolder, revealInTree } from "./explorerStore";
import { copyPath, deleteEntry, putOnClipboard } from "./fileOps";
import { highlightRanges } from "./highlight";
import type { HitRow } from "./hitTree";
import { parentOf } from "./paths";
import { EntryIcons, PlacedRow, ROW_PX } from "./TreeRow";

function Highlighted({ name, query }: { name: string; query: string }) {
  const parts: ReactNode[] = [];
  let at = 0;
  for (const [start, end] of highlightRanges(name, query)) {
    if (start > at) parts.push(name.slice(at, start));
    parts.push(
      <mark key={start} className="bg-transparent font-semibold text-accent">
        {name.slice(start, end)}
      </mark>,
    );
    at = end;
  }
  if (at < name.length) parts.push(name.slice(at));
  return <span className="truncate">{parts}</span>;
}

function HitMenuItems({ row, root }: { row: HitRow; root: string }) {
  const entry = { name: row.name, path: row.path, isDir: row.isDir };
  const Item = ContextMenu.Item;
  return (
    <>
      {row.isDir && <Item onSelect={() => focusFolder(row.path)}>Focus</Item>}
      <Item onSelect={() => void revealInTree(row.path)}>Reveal in tree</Item>
      <ContextMenu.Separator />
      <Item onSelect={() => void putOnClipboard(row.path, true)}>Cut</Item>
      <Item onSelect={() => void putOnClipboard(row.path, false)}>Copy</Item>
      <Item onSelect={() => void copyPath(row.path)}>Copy as Path</Item>
      <ContextMenu.Separator />
      <Item destructive onSelect={() => void deleteEntry(entry, parentOf(row.path, root))}>
        Delete
      </Item>
    </>
  );
}

type Props = { root: string; rows: HitRow[]; query: string; active: number; onChoose: (row: HitRow) => void; onActive: (i: number) => void };

export function HitTree({ root, rows, query, active, onChoose, onActive }: Props) {
  const scroller = useRef<HTMLDivElement>(null);
  const list = useVirtualizer({ count: rows.length, getScrollElement: () => scroller.current, estimateSize: () => ROW_PX, overscan: 12 });
  const [menuRow, setMenuRow] = useState<HitRow | null>(null);
  useEffect(() => {
    if (active >= 0 && active < rows.length) list.scrollToIndex(active);
  }, [active, rows]);

  const onContextMenu = (e: MouseEvent) => {
    const el = e.target instanceof Element ? e.target.closest<HTMLElement>("[data-index]") : null;
    const row = el ? rows[Number(el.dataset.index)] : undefined;
    if (!row) return e.preventDefault();
    setMenuRow(row);
  };

  return (
    <ContextMenu.Root>
      <ContextMenu.Trigger asChild>
        <div ref={scroller} role="tree" aria-label="Search results" className="min-h-0 flex-1 overflow-auto text-xs" onContextMenu={onContextMenu}>
          <div className="relative" style={{ height: list.getTotalSize() }}>
            {list.getVirtualItems().map((v) => {
              const row = rows[v.index];
              const look = v.index === active ? "bg-accent/15" : "hover:bg-raised";
              return (
                <PlacedRow
                  key={v.key}
                  index={v.index}
                  depth={row.depth}
                  top={v.start}
                  className={`cursor-default ${look} ${row.matched ? "text-fg" : "text-faint"}`}
                  item={{
                    role: "treeitem",
                    "aria-level": row.depth + 1,
                    "aria-selected": v.index === active,
                    "aria-label": row.name,
                    "data-match": row.matched || undefined,
                    onClick: () => (onActive(v.index), onChoose(row)),
                  }}
                >
                  <EntryIcons isDir={row.isDir} expanded={row.isDir && !row.matched} name={row.name} />
                  {row.matched ? <Highlighted name={row.name} query={query} /> : <span className="truncate">{row.name}</span>}
                </PlacedRow>
              );
            })}
          </div>
        </div>
      </ContextMenu.Trigger>
      <ContextMenu.Content label={menuRow?.name}>{menuRow && <HitMenuItems row={menuRow} root={root} />}</ContextMenu.Content>
    </ContextMenu.Root>
  );
}
