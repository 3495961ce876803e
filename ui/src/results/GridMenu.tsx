// The grid's context menu: copy the cell, row or all loaded rows.
import type { ReactNode } from "react";
import { ContextMenu } from "../ui/Menu";
import { copyAll, copyCell, copyRow, type CellRef } from "./gridCopy";
import type { ShownResult } from "./packedRows";

export type { CellRef };

export function GridMenu({ result, cell, children }: { result: ShownResult; cell: CellRef | null; children: ReactNode }) {
  return (
    <ContextMenu.Root>
      <ContextMenu.Trigger asChild>{children}</ContextMenu.Trigger>
      <ContextMenu.Content>
        <ContextMenu.Item disabled={!cell} onSelect={() => cell && copyCell(result, cell)}>
          Copy cell
        </ContextMenu.Item>
        <ContextMenu.Item disabled={!cell} onSelect={() => cell && copyRow(result, cell, false)}>
          Copy row
        </ContextMenu.Item>
        <ContextMenu.Item disabled={!cell} onSelect={() => cell && copyRow(result, cell, true)}>
          Copy row with headers
        </ContextMenu.Item>
        <ContextMenu.Separator />
        <ContextMenu.Item onSelect={() => copyAll(result, "\t")}>Copy all loaded rows (tab-separated)</ContextMenu.Item>
        <ContextMenu.Item onSelect={() => copyAll(result, ",")}>Copy all loaded rows as CSV</ContextMenu.Item>
      </ContextMenu.Content>
    </ContextMenu.Root>
  );
}
