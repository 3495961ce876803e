// Tabs bound to files: opening an explorer entry into a tab, and saving a tab
// to its file (or a new one) in the file's own encoding.
import { dialog, errorText, invoke } from "../bridge";
import { nativeChoice } from "../lib/nativeDialog";
import { shownPath } from "../lib/pathText";
import { notify } from "../lib/toasts";
import { markSaved, openText, selectTab, syncTypedText, tabsStore, takeFileText } from "./tabStore";

export type FileEntry = { name: string; path: string; isDir: boolean };
/** How write_text_file fails. */
type WriteError =
  | { kind: "unmappable"; encoding: string; character: string }
  | { kind: "io"; message: string }
  | { kind: "changed"; exists: boolean; size?: number };

/** The file's name as shown (a tab's title). */
export function fileName(path: string): string {
  return shownPath(path.split(/[/\\]/).pop() ?? path);
}

/** Opens the file in a tab, or shows the tab bound to it; a clean tab left unread at restore reads it now. */
export async function openFile(entry: FileEntry): Promise<void> {
  if (entry.isDir) return;
  const bound = tabsStore.get().tabs.find((t) => t.filePath === entry.path);
  if (bound && !(bound.unread && !bound.dirty)) return selectTab(bound.id);
  try {
    const { text, encoding, stamp } = await invoke("read_text_file", { path: entry.path });
    if (bound) {
      takeFileText(bound.id, { sql: text, encoding, stamp });
      return selectTab(bound.id);
    }
    openText({ sql: text, title: entry.name, filePath: entry.path, encoding, stamp });
  } catch (e) {
    notify({ kind: "error", title: "Failed to open file", description: errorText(e) });
  }
}

function failedAs<K extends WriteError["kind"]>(e: unknown, kind: K): e is Extract<WriteError, { kind: K }> {
  return typeof e === "object" && e !== null && (e as WriteError).kind === kind;
}

/** A file's size as a person reads it: "44 bytes", "1.5 KiB", "65.0 MiB". */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return bytes === 1 ? "1 byte" : `${bytes} bytes`;
  const units = ["KiB", "MiB", "GiB", "TiB"];
  let size = bytes / 1024;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) {
    size /= 1024;
    unit++;
  }
  return `${size.toFixed(1)} ${units[unit]}`;
}

/**
 * The question before a save replaces a file that is not the version the tab
 * last read: one another program changed or deleted since, or one the tab
 * never read (`unread`, left unread at restore), of `size` bytes.
 */
export function changedOnDiskQuestion(name: string, found: { exists: boolean; size?: number }, unread = false): { message: string; okLabel: string } {
  if (!found.exists) return { message: `"${name}" is no longer on disk. Save the tab's text there again?`, okLabel: "Save" };
  if (unread) {
    const size = found.size === undefined ? "" : ` (${sizeText(found.size)})`;
    return { message: `"${name}"${size} was not read into this tab. Saving replaces the whole file with the tab's text.`, okLabel: "Replace" };
  }
  return { message: `"${name}" was changed on disk since this tab read it. Overwrite it with the tab's text?`, okLabel: "Overwrite" };
}

/**
 * Writes the tab's text. To the tab's own file it writes only over the version
 * the tab last read or wrote, and asks before replacing any other; `force`
 * (the person said so) writes whatever is there.
 */
async function write(tabId: string, path: string, encoding: string, force = false): Promise<void> {
  syncTypedText();
  const tab = tabsStore.get().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  const contents = tab.sql;
  const expected = !force && path === tab.filePath ? (tab.stamp ?? null) : null;
  try {
    const stamp = await invoke("write_text_file", { path, contents, encoding, expected });
    markSaved(tabId, { filePath: path, title: fileName(path), encoding, stamp, sql: contents });
  } catch (e) {
    if (failedAs(e, "changed")) {
      const overwrite = await nativeChoice(() => dialog.confirm(changedOnDiskQuestion(fileName(path), e, tab.unread !== undefined)));
      if (overwrite) await write(tabId, path, encoding, true);
      return;
    }
    if (!failedAs(e, "unmappable")) return notify({ kind: "error", title: "Failed to save file", description: errorText(e) });
    notify({
      kind: "error",
      title: `${fileName(path)} was not saved`,
      description: `"${e.character}" cannot be written in ${e.encoding}, the file's encoding.`,
      action: { label: "Save as UTF-8", onClick: () => void write(tabId, path, "UTF-8") },
    });
  }
}

/** Saves to the tab's file, or to one chosen in the save dialog; a cancelled dialog ends the save. */
export async function saveTab(tabId: string): Promise<void> {
  const tab = tabsStore.get().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  if (tab.filePath) return write(tabId, tab.filePath, tab.encoding ?? "UTF-8");
  const path = await nativeChoice(() => dialog.pickSaveFile({ defaultPath: tab.title, filters: [{ name: "SQL", extensions: ["sql"] }] }));
  if (path) await write(tabId, path, "UTF-8");
}
