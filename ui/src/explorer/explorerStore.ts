// The explorer's state for the life of the page (it outlives the section's
// component): the opened folder and its focus stack, the tree's folder states,
// the inline edit, the revealed entry, whether files are on the clipboard, and
// the change counter that makes the search run again.
import { errorText, invoke } from "../bridge";
import { createStore, useStore } from "../lib/store";
import { notify } from "../lib/toasts";
import {
  folded,
  forgotten,
  listed,
  listingEnded,
  listingFailed,
  listingStarted,
  unfolded,
  type CreateEdit,
  type FolderStates,
} from "./folderStates";
import { joinPath, partsBelow } from "./paths";

export type RenameEdit = { path: string; parent: string; isDir: boolean; name: string };

export type ExplorerState = {
  opened: string | null;
  focus: string[];
  folders: FolderStates;
  creating: CreateEdit | null;
  renaming: RenameEdit | null;
  revealed: string | null;
  pasteAvailable: boolean;
  changes: number;
  /** Grows whenever the search is to be cleared (Reveal in tree). */
  searchClears: number;
};

export const REVEAL_MS = 2500;

export const explorerStore = createStore<ExplorerState>({
  opened: null,
  focus: [],
  folders: new Map(),
  creating: null,
  renaming: null,
  revealed: null,
  pasteAvailable: false,
  changes: 0,
  searchClears: 0,
});

export const useExplorer = () => useStore(explorerStore);

/** The root the tree shows: the top of the focus stack, or the opened folder. */
export function shownRoot(s: ExplorerState = explorerStore.get()): string | null {
  return s.focus.at(-1) ?? s.opened;
}

/** The folder the back button returns to: the entry below the top, or the opened folder. */
export function backTarget(s: ExplorerState = explorerStore.get()): string | null {
  if (s.focus.length === 0) return null;
  return s.focus.at(-2) ?? s.opened;
}

const update = (fn: (s: ExplorerState) => Partial<ExplorerState>) => explorerStore.set((s) => ({ ...s, ...fn(s) }));
const updateFolders = (fn: (f: FolderStates) => FolderStates) => update((s) => ({ folders: fn(s.folders) }));

// Answers of listings for an earlier root, or older than a later listing of
// the same folder, are dropped.
let rootGeneration = 0;
const listingSeq = new Map<string, number>();

function rootChanged(change: (s: ExplorerState) => Partial<ExplorerState>): void {
  const before = shownRoot();
  update(change);
  const root = shownRoot();
  if (root === before) return;
  rootGeneration++;
  listingSeq.clear();
  update(() => ({ folders: new Map(), creating: null, renaming: null, revealed: null }));
  if (root) void listFolder(root, true);
}

/** Opens a folder as the root; the focus stack empties. */
export function openRoot(path: string): void {
  rootChanged(() => ({ opened: path, focus: [] }));
}

/** Focuses a folder unless it is already the shown root. */
export function focusFolder(path: string): void {
  if (path === shownRoot()) return;
  rootChanged((s) => ({ focus: [...s.focus, path] }));
}

export function goBack(): void {
  rootChanged((s) => ({ focus: s.focus.slice(0, -1) }));
}

// Runs one listing of a folder; `failed` tells the tree about a failure that
// is still current. Resolves with the failure text, or null once listed.
async function runListing(path: string, expand: boolean, failed: (f: FolderStates, text: string) => FolderStates): Promise<string | null> {
  const generation = rootGeneration;
  const seq = (listingSeq.get(path) ?? 0) + 1;
  listingSeq.set(path, seq);
  const current = () => generation === rootGeneration && listingSeq.get(path) === seq;
  updateFolders((f) => listingStarted(f, path, expand));
  try {
    const entries = await invoke("list_dir", { path });
    if (current()) updateFolders((f) => listed(f, path, entries, shownRoot() ?? path));
    return null;
  } catch (e) {
    const text = errorText(e);
    if (current()) updateFolders((f) => failed(f, text));
    return current() ? text : null;
  }
}

/** Lists a folder (unfolding it when asked); on failure its error shows under it. */
export function listFolder(path: string, expand: boolean): Promise<string | null> {
  return runListing(path, expand, (f, text) => listingFailed(f, path, text));
}

/** Lists the root again; a failure keeps what is shown and says so in a toast. */
export async function refreshRoot(): Promise<void> {
  const root = shownRoot();
  if (!root) return;
  const failure = await runListing(root, true, (f, text) =>
    f.get(root)?.children ? listingEnded(f, root) : listingFailed(f, root, text),
  );
  if (failure !== null) notify({ kind: "error", title: "Failed to refresh folder", description: failure });
}

/** A click on a folder: an unfolded one folds, a folded one unfolds and is listed. */
export function toggleFolder(path: string): void {
  if (explorerStore.get().folders.get(path)?.expanded) updateFolders((f) => folded(f, path));
  else void listFolder(path, true);
}

/** Lists a folder again after a change in it: the root is refreshed; a folder the tree never held is left alone. */
export async function relist(folder: string): Promise<void> {
  if (folder === shownRoot()) return refreshRoot();
  if (explorerStore.get().folders.has(folder)) await listFolder(folder, false);
}

/** The folders whose content changed: a listed one is listed again when unfolded, else forgotten. */
export function foldersChanged(paths: string[]): void {
  update((s) => ({ changes: s.changes + 1 }));
  const root = shownRoot();
  if (root && paths.includes(root)) void refreshRoot();
  for (const path of new Set(paths)) {
    const state = explorerStore.get().folders.get(path);
    if (path === root || !state) continue;
    if (state.expanded) void listFolder(path, false);
    else updateFolders((f) => forgotten(f, path));
  }
}

/** Without a watch: the root and every unfolded folder listed again, then a fresh search index. */
export async function refreshAll(): Promise<void> {
  const root = shownRoot();
  if (!root) return;
  const unfoldedFolders = [...explorerStore.get().folders].filter(([p, s]) => p !== root && s.expanded).map(([p]) => p);
  void refreshRoot();
  for (const path of unfoldedFolders) void listFolder(path, false);
  try {
    await invoke("invalidate_search_index");
  } finally {
    update((s) => ({ changes: s.changes + 1 }));
  }
}

export function startCreating(parent: string, isDir: boolean): void {
  updateFolders((f) => (parent === shownRoot() ? f : unfolded(f, parent)));
  update(() => ({ creating: { parent, isDir }, renaming: null }));
}

export function startRenaming(edit: RenameEdit): void {
  update(() => ({ renaming: edit, creating: null }));
}

export function endEdit(): void {
  update(() => ({ creating: null, renaming: null }));
}

export function setPasteAvailable(available: boolean): void {
  update(() => ({ pasteAvailable: available }));
}

/** Reads whether files are on the clipboard; a failure counts as none. */
export async function checkPaste(): Promise<void> {
  try {
    const { paths } = await invoke("clipboard_files");
    setPasteAvailable(paths.length > 0);
  } catch {
    setPasteAvailable(false);
  }
}

let revealTimer: ReturnType<typeof setTimeout> | null = null;

/** Clears the search, lists each folder from the root down to the entry's one by one, and highlights the entry. */
export async function revealInTree(path: string): Promise<void> {
  const root = shownRoot();
  if (!root) return;
  update((s) => ({ searchClears: s.searchClears + 1 }));
  const parts = partsBelow(path, root) ?? [];
  let folder = root;
  for (const part of parts.slice(0, -1)) {
    folder = joinPath(folder, part, root);
    if (await listFolder(folder, true)) break;
  }
  if (revealTimer !== null) clearTimeout(revealTimer);
  update(() => ({ revealed: path }));
  revealTimer = setTimeout(() => {
    revealTimer = null;
    update((s) => (s.revealed === path ? { revealed: null } : {}));
  }, REVEAL_MS);
}
