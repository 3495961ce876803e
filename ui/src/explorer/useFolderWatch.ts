// Keeps the tree current for a root: listens to fs://changed first, then asks
// the back end to watch the root. When the watch fails, the root and its open
// folders are listed again whenever the window gains focus instead. Either way
// the tabs of files that went from disk meanwhile are marked.
import { useEffect } from "react";
import { invoke, listen, type Unlisten } from "../bridge";
import { WARN, warn } from "../lib/consoleWarnings";
import { foldersChanged, refreshAll } from "./explorerStore";
import { markGoneTabFiles } from "./goneTabFiles";

export const FOLDERS_CHANGED_EVENT = "fs://changed";

const changedFolders = (payload: unknown): string[] =>
  Array.isArray(payload) ? payload.filter((p): p is string => typeof p === "string") : [];

// The watch of a root replaced by the next one needs no unwatch of its own: a
// late one would stop the next root's watch.
let latestWatch = 0;

export function useFolderWatch(root: string | null): void {
  useEffect(() => {
    if (!root) return;
    const watch = ++latestWatch;
    let disposed = false;
    let watching = false;
    let unlisten: Unlisten | null = null;
    const onFocus = () => {
      void refreshAll();
      void markGoneTabFiles([root], root);
    };
    const onChange = (payload: unknown) => {
      const folders = changedFolders(payload);
      foldersChanged(folders);
      void markGoneTabFiles(folders, root);
    };
    const unwatch = () => void invoke("unwatch_folder").catch(() => {});

    void (async () => {
      unlisten = await listen(FOLDERS_CHANGED_EVENT, onChange);
      if (disposed) return unlisten();
      try {
        await invoke("watch_folder", { path: root });
      } catch (e) {
        if (disposed) return;
        warn(WARN.watchFolder, e);
        window.addEventListener("focus", onFocus);
        return;
      }
      watching = true;
      if (disposed && watch === latestWatch) unwatch();
    })();

    return () => {
      disposed = true;
      unlisten?.();
      window.removeEventListener("focus", onFocus);
      if (watching) unwatch();
    };
  }, [root]);
}
