// Tabs of files removed by another program (a shell's rm, a checkout): after a
// change in the watched folders, each tab bound to a file in them looks for its
// file, and a tab whose file is gone is marked as a delete in the explorer
// marks it. A file is looked for in its folder's listing; a folder that cannot
// be listed is looked for in its own parent, so a folder deleted with the file
// tells, and one that is only unreadable marks nothing.
import { invoke } from "../bridge";
import { markFileGone, tabsStore, type BoundTab } from "../session/tabStore";
import type { DirEntry } from "./entries";
import { isInside, parentOf } from "./paths";

export type ListDir = (path: string) => Promise<DirEntry[]>;

const listDir: ListDir = (path) => invoke("list_dir", { path });

type Listing = (folder: string) => Promise<DirEntry[] | null>;

/**
 * Whether `path` is on disk as a file (`isDir` false) or a folder: false when
 * it is gone, null when that cannot be told. `listing` lists a folder once per look.
 */
async function onDisk(path: string, isDir: boolean, root: string, listing: Listing): Promise<boolean | null> {
  const folder = parentOf(path, root);
  if (folder === path) return null;
  const entries = await listing(folder);
  if (entries) return entries.some((e) => e.path === path && e.isDir === isDir);
  return (await onDisk(folder, true, root, listing)) === false ? false : null;
}

/** After a change in `folders` (under the explorer's `root`): the tabs of files gone from them are marked. */
export async function markGoneTabFiles(folders: string[], root: string, list: ListDir = listDir): Promise<void> {
  const changed = (path: string) => folders.some((f) => path === f || isInside(path, f, root));
  const bound = tabsStore.get().tabs.filter((t): t is BoundTab => t.filePath !== undefined && changed(t.filePath));
  if (bound.length === 0) return;
  const listings = new Map<string, Promise<DirEntry[] | null>>();
  const listing: Listing = (folder) => {
    let entries = listings.get(folder);
    if (!entries) {
      entries = list(folder).catch(() => null);
      listings.set(folder, entries);
    }
    return entries;
  };
  for (const tab of bound) {
    if ((await onDisk(tab.filePath, false, root, listing)) === false) markFileGone(tab.filePath, tab.stamp);
  }
}
