// Tabs bound to files: opening an explorer entry into a tab, and saving a tab
// to its file (or a new one) in the file's own encoding.
import { dialog, errorText, invoke } from "../bridge";
import { nativeChoice } from "../lib/nativeDialog";
import { shownPath } from "../lib/pathText";
import { notify } from "../lib/toasts";
import { markSaved, openText, selectTab, tabsStore } from "./tabStore";

export type FileEntry = { name: string; path: string; isDir: boolean };
/** How write_text_file fails. */
type WriteError = { kind: "unmappable"; encoding: string; character: string } | { kind: "io"; message: string };

/** The file's name as shown (a tab's title). */
export function fileName(path: string): string {
  return shownPath(path.split(/[/\\]/).pop() ?? path);
}

export async function openFile(entry: FileEntry): Promise<void> {
  if (entry.isDir) return;
  const bound = tabsStore.get().tabs.find((t) => t.filePath === entry.path);
  if (bound) return selectTab(bound.id);
  try {
    const { text, encoding } = await invoke("read_text_file", { path: entry.path });
    openText({ sql: text, title: entry.name, filePath: entry.path, encoding });
  } catch (e) {
    notify({ kind: "error", title: "Failed to open file", description: errorText(e) });
  }
}

function isUnmappable(e: unknown): e is Extract<WriteError, { kind: "unmappable" }> {
  return typeof e === "object" && e !== null && (e as WriteError).kind === "unmappable";
}

async function write(tabId: string, path: string, encoding: string): Promise<void> {
  const tab = tabsStore.get().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  const contents = tab.sql;
  try {
    await invoke("write_text_file", { path, contents, encoding });
    markSaved(tabId, path, fileName(path), encoding, contents);
  } catch (e) {
    if (!isUnmappable(e)) return notify({ kind: "error", title: "Failed to save file", description: errorText(e) });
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
