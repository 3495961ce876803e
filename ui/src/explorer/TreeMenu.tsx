// The tree's context menus: of a file, of a folder, and of the empty area.
// Paste availability is read again whenever one opens.
import type { ReactNode } from "react";
import { ContextMenu } from "../ui/Menu";
import type { DirEntry } from "./entries";
import { focusFolder, shownRoot, startCreating, startRenaming, useExplorer } from "./explorerStore";
import { copyPath, deleteEntry, pasteInto, putOnClipboard } from "./fileOps";

/** A row's entry and the folder it was listed in; null: the empty area. */
export type MenuTarget = { entry: DirEntry; parent: string };

const Item = ContextMenu.Item;

/** Cut, Copy, Paste, Rename, Copy as Path and Delete of an entry; paste goes into `pasteTo`. */
function EntryItems({ target, pasteTo }: { target: MenuTarget; pasteTo: string }) {
  const { pasteAvailable } = useExplorer();
  const { entry, parent } = target;
  return (
    <>
      <Item onSelect={() => void putOnClipboard(entry.path, true)}>Cut</Item>
      <Item onSelect={() => void putOnClipboard(entry.path, false)}>Copy</Item>
      <Item disabled={!pasteAvailable} onSelect={() => void pasteInto(pasteTo)}>
        Paste
      </Item>
      <ContextMenu.Separator />
      <Item onSelect={() => startRenaming({ path: entry.path, parent, isDir: entry.isDir, name: entry.name })}>Rename</Item>
      <Item onSelect={() => void copyPath(entry.path)}>Copy as Path</Item>
      <ContextMenu.Separator />
      <Item destructive onSelect={() => void deleteEntry(entry, parent)}>
        Delete
      </Item>
    </>
  );
}

function NewItems({ folder }: { folder: string }) {
  return (
    <>
      <Item onSelect={() => startCreating(folder, false)}>New File</Item>
      <Item onSelect={() => startCreating(folder, true)}>New Folder</Item>
    </>
  );
}

function MenuItems({ target }: { target: MenuTarget | null }) {
  const { pasteAvailable } = useExplorer();
  const root = shownRoot();
  if (!root) return null;
  if (!target) {
    return (
      <>
        <NewItems folder={root} />
        <ContextMenu.Separator />
        <Item disabled={!pasteAvailable} onSelect={() => void pasteInto(root)}>
          Paste
        </Item>
      </>
    );
  }
  if (!target.entry.isDir) return <EntryItems target={target} pasteTo={target.parent} />;
  return (
    <>
      <Item onSelect={() => focusFolder(target.entry.path)}>Focus</Item>
      <ContextMenu.Separator />
      <NewItems folder={target.entry.path} />
      <ContextMenu.Separator />
      <EntryItems target={target} pasteTo={target.entry.path} />
    </>
  );
}

export function TreeMenu({ target, onOpen, children }: { target: MenuTarget | null; onOpen: () => void; children: ReactNode }) {
  return (
    <ContextMenu.Root onOpenChange={(open) => open && onOpen()}>
      <ContextMenu.Trigger asChild>{children}</ContextMenu.Trigger>
      <ContextMenu.Content keepFocus label={target ? target.entry.name : "Folder"}>
        <MenuItems target={target} />
      </ContextMenu.Content>
    </ContextMenu.Root>
  );
}
