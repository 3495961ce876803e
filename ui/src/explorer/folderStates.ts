// The tree's state per folder path: whether it is unfolded, being listed, its
// entries from the last listing and the error of the last failed one. Every
// change makes a new map, so the tree redraws from it.
import type { DirEntry } from "./entries";
import { isInside, joinPath, separatorOf } from "./paths";

export type FolderState = { expanded: boolean; loading: boolean; children: DirEntry[] | null; error: string | null };
export type FolderStates = ReadonlyMap<string, FolderState>;

const BLANK: FolderState = { expanded: false, loading: false, children: null, error: null };

function change(states: FolderStates, path: string, fn: (s: FolderState) => FolderState): FolderStates {
  const next = new Map(states);
  next.set(path, fn(states.get(path) ?? BLANK));
  return next;
}

/** A listing starts: the earlier entries stay on screen meanwhile. */
export const listingStarted = (states: FolderStates, path: string, expand: boolean) =>
  change(states, path, (s) => ({ ...s, expanded: s.expanded || expand, loading: true }));

export const listingFailed = (states: FolderStates, path: string, error: string) =>
  change(states, path, (s) => ({ ...s, loading: false, error }));

export const listingEnded = (states: FolderStates, path: string) => change(states, path, (s) => ({ ...s, loading: false }));

/** Shown open without a listing (a name field is about to show inside). */
export const unfolded = (states: FolderStates, path: string) => change(states, path, (s) => ({ ...s, expanded: true }));

export const folded = (states: FolderStates, path: string) => change(states, path, (s) => ({ ...s, expanded: false }));

/** Forgets the entries, so the next unfolding lists the folder afresh. */
export const forgotten = (states: FolderStates, path: string) => change(states, path, (s) => ({ ...s, children: null }));

/**
 * The new entries of a folder. The states of folders below it that are no
 * longer among its sub-folders go with them.
 */
export function listed(states: FolderStates, path: string, entries: DirEntry[], root: string): FolderStates {
  const next = new Map(change(states, path, (s) => ({ ...s, loading: false, error: null, children: entries })));
  const kept = new Set(entries.filter((e) => e.isDir).map((e) => e.path));
  for (const key of [...next.keys()]) {
    if (!isInside(key, path, root)) continue;
    const below = key.slice(joinPath(path, "", root).length);
    const child = joinPath(path, below.split(separatorOf(root))[0], root);
    if (!kept.has(child)) next.delete(key);
  }
  return next;
}

/** One row of the tree as drawn. */
export type TreeRow =
  | { kind: "entry"; entry: DirEntry; depth: number; parent: string; state: FolderState | undefined }
  | { kind: "create"; parent: string; depth: number; isDir: boolean }
  | { kind: "note"; depth: number; text: string; error: boolean };

export type CreateEdit = { parent: string; isDir: boolean };

/** The rows under the root, top to bottom: unfolded folders show what they hold. */
export function treeRows(root: string, states: FolderStates, creating: CreateEdit | null): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (folder: string, entries: DirEntry[], depth: number) => {
    if (creating?.parent === folder) rows.push({ kind: "create", parent: folder, depth, isDir: creating.isDir });
    for (const entry of entries) {
      const state = entry.isDir ? states.get(entry.path) : undefined;
      rows.push({ kind: "entry", entry, depth, parent: folder, state });
      if (!state?.expanded) continue;
      if (state.error !== null && !state.loading) rows.push({ kind: "note", depth: depth + 1, text: state.error, error: true });
      walk(entry.path, state.children ?? [], depth + 1);
    }
  };
  walk(root, states.get(root)?.children ?? [], 0);
  return rows;
}
