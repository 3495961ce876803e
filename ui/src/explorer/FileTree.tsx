// The folder tree under the shown root: only the rows in view are drawn, so a
// folder of tens of thousands of entries unfolds at once. One context menu
// serves the rows (file or folder) and the empty area below them.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { useTabs } from "../session/tabStore";
import { openFile } from "../session/tabFiles";
import type { DirEntry } from "./entries";
import { checkPaste, endEdit, toggleFolder, useExplorer } from "./explorerStore";
import { createEntry, renameEntry } from "./fileOps";
import { treeRows, type TreeRow, type TreeRows } from "./folderStates";
import { NameField } from "./NameField";
import { EntryIcons, PlacedRow, ROW_PX, RowSpinner } from "./TreeRow";
import { TreeMenu, type MenuTarget } from "./TreeMenu";

function useActiveFilePath(): string | null {
  const { tabs, activeTabId } = useTabs();
  return tabs.find((t) => t.id === activeTabId)?.filePath ?? null;
}

function rowAt(target: EventTarget, rows: TreeRows): TreeRow | null {
  const el = target instanceof Element ? target.closest<HTMLElement>("[data-index]") : null;
  return el ? (rows.at(Number(el.dataset.index)) ?? null) : null;
}

export function FileTree({ root }: { root: string }) {
  const s = useExplorer();
  const activeFile = useActiveFilePath();
  const rows = useMemo(() => treeRows(root, s.folders, s.creating), [root, s.folders, s.creating]);
  const scroller = useRef<HTMLDivElement>(null);
  const list = useVirtualizer({ count: rows.length, getScrollElement: () => scroller.current, estimateSize: () => ROW_PX, overscan: 12 });
  const [target, setTarget] = useState<MenuTarget | null>(null);

  useEffect(() => {
    if (!s.revealed) return;
    const at = rows.indexOf(s.revealed);
    if (at >= 0) list.scrollToIndex(at, { align: "center" });
  }, [s.revealed, rows]);

  const rootState = s.folders.get(root);
  if (!rootState?.children) {
    const text = rootState?.error && !rootState.loading ? rootState.error : "Loading…";
    return (
      <TreeMenu target={null} onOpen={checkPaste}>
        <div role="tree" aria-label="Files" className={`h-full px-3 py-2 text-xs ${rootState?.error ? "text-error" : "text-faint"}`}>
          {text}
        </div>
      </TreeMenu>
    );
  }

  const onContextMenu = (e: MouseEvent) => {
    const row = rowAt(e.target, rows);
    setTarget(row?.kind === "entry" ? { entry: row.entry, parent: row.parent } : null);
  };
  const onClick = (entry: DirEntry) => (entry.isDir ? toggleFolder(entry.path) : void openFile(entry));

  return (
    <TreeMenu target={target} onOpen={checkPaste}>
      <div
        ref={scroller}
        role="tree"
        aria-label="Files"
        className="h-full overflow-auto pb-6 text-xs outline-none"
        onContextMenu={onContextMenu}
      >
        <div className="relative" style={{ height: list.getTotalSize() }}>
          {list.getVirtualItems().map((v) => {
            const row = rows.at(v.index);
            if (!row) return null;
            if (row.kind === "note") {
              return (
                <PlacedRow key={v.key} index={v.index} depth={row.depth} top={v.start} className={row.error ? "text-error" : "text-faint"}>
                  <span className="truncate">{row.text}</span>
                </PlacedRow>
              );
            }
            if (row.kind === "create") {
              return (
                <PlacedRow key={v.key} index={v.index} depth={row.depth} top={v.start}>
                  <EntryIcons isDir={row.isDir} expanded={false} name="" />
                  <NameField
                    initial=""
                    placeholder={row.isDir ? "folder name" : "filename.ext"}
                    selectStem={false}
                    onCommit={(typed) => (endEdit(), void createEntry(row.parent, typed, row.isDir))}
                    onCancel={endEdit}
                  />
                </PlacedRow>
              );
            }
            const { entry, state } = row;
            const expanded = !!state?.expanded;
            const renaming = s.renaming?.path === entry.path;
            const revealed = s.revealed === entry.path;
            const active = !entry.isDir && entry.path === activeFile;
            const look = revealed ? "bg-warn/25" : active ? "bg-accent/15 text-fg" : "hover:bg-raised";
            return (
              <PlacedRow
                key={v.key}
                index={v.index}
                depth={row.depth}
                top={v.start}
                className={`cursor-default ${look}`}
                item={{
                  role: "treeitem",
                  "aria-level": row.depth + 1,
                  "aria-expanded": entry.isDir ? expanded : undefined,
                  "aria-selected": active || revealed,
                  "aria-label": entry.name,
                  "data-revealed": revealed || undefined,
                  onClick: () => !renaming && onClick(entry),
                }}
              >
                <EntryIcons isDir={entry.isDir} expanded={expanded} name={entry.name} />
                {renaming ? (
                  <NameField
                    initial={entry.name}
                    selectStem
                    onCommit={(typed) => (endEdit(), void renameEntry(entry.path, row.parent, typed))}
                    onCancel={endEdit}
                  />
                ) : (
                  <span className="truncate">{entry.name}</span>
                )}
                {state?.loading && <RowSpinner />}
              </PlacedRow>
            );
          })}
        </div>
      </div>
    </TreeMenu>
  );
}
