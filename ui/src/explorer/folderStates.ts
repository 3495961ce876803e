// The tree's state per folder path: whether it is unfolded, being listed, its
// entries from the last listing and the error of the last failed one. Every
// change makes a new map, so the tree redraws from it.
import type { DirEntry } from "./entries";
import { isInside, joinPath, separatorOf } from "./paths";

export type FolderState = { expanded: boolean; loading: boolean; children: DirEntry[] | null; error: string | null };
export type FolderStates = ReadonlyMap<string, FolderState>;

const BLANK: FolderState = { expanded: false, loading: false, children: null, error: null };

function change(states: FolderStates, path: string, fn: (s: FolderState) => FolderState): Map<string, FolderState> {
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
  const next = change(states, path, (s) => ({ ...s, loading: false, error: null, children: entries }));
  const inside = [...next.keys()].filter((key) => isInside(key, path, root));
  if (inside.length === 0) return next; // the usual case: no pass over a large folder's entries
  const kept = new Set(entries.filter((e) => e.isDir).map((e) => e.path));
  for (const key of inside) {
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

/**
 * The tree's rows by index. A folder of tens of thousands of entries is one
 * run of rows, so a row object is made only for the rows asked for (those in
 * view), not one per entry each time the tree changes.
 */
export type TreeRows = {
  readonly length: number;
  at(index: number): TreeRow | undefined;
  /** The index of the entry row of `path`, or -1. */
  indexOf(path: string): number;
};

// Consecutive entries of one folder, or a single row (a name field, an error
// note, an unfolded folder).
type Piece =
  | { start: number; kind: "run"; folder: string; entries: readonly DirEntry[]; from: number; count: number; depth: number }
  | { start: number; kind: "row"; row: TreeRow };

/** The rows under the root, top to bottom: unfolded folders show what they hold. */
export function treeRows(root: string, states: FolderStates, creating: CreateEdit | null): TreeRows {
  const pieces: Piece[] = [];
  let length = 0;
  const single = (row: TreeRow) => pieces.push({ start: length++, kind: "row", row });
  const walk = (folder: string, entries: readonly DirEntry[], depth: number) => {
    if (creating?.parent === folder) single({ kind: "create", parent: folder, depth, isDir: creating.isDir });
    let runFrom = 0;
    const endRun = (to: number) => {
      const count = to - runFrom;
      if (count > 0) pieces.push({ start: length, kind: "run", folder, entries, from: runFrom, count, depth });
      length += count;
    };
    for (let i = 0; i < entries.length; i++) {
      const entry = entries[i];
      const state = entry.isDir ? states.get(entry.path) : undefined;
      if (!state?.expanded) continue;
      endRun(i);
      runFrom = i + 1;
      single({ kind: "entry", entry, depth, parent: folder, state });
      if (state.error !== null && !state.loading) single({ kind: "note", depth: depth + 1, text: state.error, error: true });
      walk(entry.path, state.children ?? [], depth + 1);
    }
    endRun(entries.length);
  };
  walk(root, states.get(root)?.children ?? [], 0);

  const rowOf = (piece: Piece, index: number): TreeRow => {
    if (piece.kind === "row") return piece.row;
    const entry = piece.entries[piece.from + index - piece.start];
    return { kind: "entry", entry, depth: piece.depth, parent: piece.folder, state: entry.isDir ? states.get(entry.path) : undefined };
  };
  return {
    length,
    at(index) {
      if (!(index >= 0 && index < length)) return undefined;
      let lo = 0;
      let hi = pieces.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (pieces[mid].start <= index) lo = mid;
        else hi = mid - 1;
      }
      return rowOf(pieces[lo], index);
    },
    indexOf(path) {
      for (const piece of pieces) {
        if (piece.kind === "row") {
          if (piece.row.kind === "entry" && piece.row.entry.path === path) return piece.start;
        } else {
          for (let i = 0; i < piece.count; i++) if (piece.entries[piece.from + i].path === path) return piece.start + i;
        }
      }
      return -1;
    },
  };
}
