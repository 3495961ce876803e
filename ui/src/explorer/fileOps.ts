// The file operations of the tree's menus and name fields. Each failure shows
// an error toast with the error's text form; each change lists the folder it
// happened in again.
import { dialog, errorText, invoke } from "../bridge";
import { copyTextOrFail } from "../lib/clipboard";
import { nativeChoice } from "../lib/nativeDialog";
import { shownPath } from "../lib/pathText";
import { notify } from "../lib/toasts";
import { moveTabFiles, tabsUnder, unbindTabFiles } from "../session/tabStore";
import type { DirEntry } from "./entries";
import { checkPaste, relist, setPasteAvailable, shownRoot } from "./explorerStore";
import { acceptedName } from "./names";
import { baseName, joinPath } from "./paths";

const failed = (title: string, e: unknown) => notify({ kind: "error", title, description: errorText(e) });

function join(folder: string, name: string): string {
  return joinPath(folder, name, shownRoot() ?? folder);
}

/** New File / New Folder: a refused name does nothing. */
export async function createEntry(parent: string, typed: string, isDir: boolean): Promise<void> {
  const name = acceptedName(typed);
  if (name === null) return;
  try {
    await invoke(isDir ? "create_dir" : "create_file", { path: join(parent, name) });
  } catch (e) {
    return failed(`Failed to create ${isDir ? "folder" : "file"}`, e);
  }
  await relist(parent);
}

/**
 * Rename: a refused name, or the name it has, does nothing. The field shows a
 * name that is not UTF-8 with U+FFFD; left as shown, it is the name it has.
 * The tabs of the renamed files follow them.
 */
export async function renameEntry(path: string, parent: string, typed: string): Promise<void> {
  const name = acceptedName(typed);
  if (name === null) return;
  const to = join(parent, name);
  if (shownPath(to) === shownPath(path)) return;
  try {
    await invoke("rename_path", { from: path, to });
  } catch (e) {
    return failed("Failed to rename", e);
  }
  moveTabFiles(path, to, shownRoot() ?? path);
  await relist(parent);
}

export async function copyPath(path: string): Promise<void> {
  try {
    await copyTextOrFail(shownPath(path));
  } catch (e) {
    failed("Failed to copy path", e);
  }
}

/** Cut or Copy: the one path on the clipboard; paste is available afterwards. */
export async function putOnClipboard(path: string, cut: boolean): Promise<void> {
  try {
    await invoke("clipboard_copy_files", { paths: [path], cut });
    setPasteAvailable(true);
  } catch (e) {
    failed(cut ? "Failed to cut" : "Failed to copy", e);
  }
}

/** The warning after a paste that skipped items, or null when nothing was skipped. */
export function pasteWarning({ created, failed: skipped }: { created: string[]; failed: string[] }) {
  if (skipped.length === 0) return null;
  const title = created.length > 0 ? `Pasted ${created.length}, skipped ${skipped.length}` : "Nothing could be pasted";
  return { kind: "warning" as const, title, description: skipped.join(", ") };
}

export async function pasteInto(folder: string): Promise<void> {
  try {
    const result = await invoke("paste_files", { destDir: folder });
    await relist(folder);
    const warning = pasteWarning(result);
    if (warning) notify(warning);
  } catch (e) {
    failed("Failed to paste", e);
  }
  await checkPaste();
}

/** `unsaved`: the titles of the open tabs with unsaved edits of the entry (of files inside it, for a folder). */
export function deleteQuestion(entry: Pick<DirEntry, "name" | "isDir">, unsaved: string[]): string {
  const parts = [`Delete "${entry.name}"?`];
  if (entry.isDir) parts.push("This deletes the folder and everything inside it.");
  if (unsaved.length > 0) parts.push(entry.isDir ? `Open tabs hold unsaved edits of files in it: ${unsaved.join(", ")}.` : "Its open tab holds unsaved edits.");
  return parts.join(" ");
}

/** Delete after the native confirmation; declining calls nothing. The tabs of deleted files keep their text, unbound and marked gone. */
export async function deleteEntry(entry: DirEntry, parent: string): Promise<void> {
  const root = shownRoot() ?? entry.path;
  const name = entry.name || shownPath(baseName(entry.path, root));
  const unsaved = tabsUnder(entry.path, root).filter((t) => t.dirty).map((t) => t.title);
  const consent = await nativeChoice(() => dialog.confirm({ message: deleteQuestion({ name, isDir: entry.isDir }, unsaved) }));
  if (!consent) return;
  try {
    await invoke("delete_path", { path: entry.path, isDir: entry.isDir });
  } catch (e) {
    return failed("Failed to delete", e);
  }
  unbindTabFiles(entry.path, root);
  await relist(parent);
}
