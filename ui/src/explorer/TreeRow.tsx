// The look of one tree row, shared by the folder tree and the hit tree:
// indented 8 + 12 × depth pixels, a chevron and folder icon for folders, an
// SQL or plain file icon for files.
import { ChevronRight, Database, File, Folder, FolderOpen } from "lucide-react";
import type { ReactNode } from "react";
import { Spinner } from "../ui/Spinner";

export const ROW_PX = 22;
export const indentPx = (depth: number) => 8 + 12 * depth;

export const isSqlName = (name: string) => name.toLowerCase().endsWith(".sql");

export function EntryIcons({ isDir, expanded, name }: { isDir: boolean; expanded: boolean; name: string }) {
  if (!isDir) {
    const Icon = isSqlName(name) ? Database : File;
    return (
      <>
        <span className="w-3 shrink-0" />
        <Icon aria-hidden data-icon={isSqlName(name) ? "sql" : "file"} className="size-3.5 shrink-0 text-muted" />
      </>
    );
  }
  const Icon = expanded ? FolderOpen : Folder;
  return (
    <>
      <ChevronRight aria-hidden className={`size-3 shrink-0 text-muted transition-transform ${expanded ? "rotate-90" : ""}`} />
      <Icon aria-hidden data-icon={expanded ? "folder-open" : "folder"} className="size-3.5 shrink-0 text-accent/80" />
    </>
  );
}

type RowProps = {
  depth: number;
  top: number;
  index: number;
  children: ReactNode;
  className?: string;
  /** treeitem attributes and handlers */
  item?: Record<string, unknown>;
};

/** A row placed at its offset in the virtual list. */
export function PlacedRow({ depth, top, index, children, className = "", item = {} }: RowProps) {
  return (
    <div
      data-index={index}
      className={`absolute inset-x-0 flex items-center gap-1 pr-2 whitespace-nowrap select-none ${className}`}
      style={{ top, height: ROW_PX, paddingLeft: indentPx(depth) }}
      {...item}
    >
      {children}
    </div>
  );
}

export function RowSpinner() {
  return <Spinner className="size-3 shrink-0" />;
}
