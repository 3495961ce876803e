// The Explorer section: the opened folder (the last one, from the settings, or
// one chosen with "Open Folder") as a tree kept current by the folder watch,
// with the file search above it and the focus stack's back button beside its
// name.
import { ArrowLeft, FolderOpen } from "lucide-react";
import { useEffect } from "react";
import { dialog, errorText, invoke } from "../bridge";
import { nativeChoice } from "../lib/nativeDialog";
import { shownPath } from "../lib/pathText";
import { useStore } from "../lib/store";
import { notify } from "../lib/toasts";
import { settingsStore } from "../settings/settingsStore";
import { Tip } from "../ui/Tooltip";
import { backTarget, checkPaste, explorerStore, goBack, openRoot, shownRoot, useExplorer } from "./explorerStore";
import { FileSearchArea } from "./FileSearch";
import { FileTree } from "./FileTree";
import { baseName } from "./paths";
import { useFolderWatch } from "./useFolderWatch";

async function chooseFolder() {
  const current = shownRoot();
  const path = await nativeChoice(() => dialog.pickFolder(current ? { defaultPath: current } : {}));
  if (!path) return;
  openRoot(path);
  invoke("set_last_folder", { path }).catch((e) =>
    notify({ kind: "error", title: "Couldn't remember this folder", description: errorText(e) }),
  );
}

// Paste availability: read when the section is first shown and whenever the window gains focus.
let pasteWatched = false;
function watchPasteAvailability() {
  if (pasteWatched) return;
  pasteWatched = true;
  void checkPaste();
  window.addEventListener("focus", () => void checkPaste());
}

export function ExplorerSection() {
  const lastFolder = useStore(settingsStore).settings?.lastFolder ?? null;
  const s = useExplorer();
  const root = shownRoot(s);
  useEffect(() => {
    if (lastFolder && explorerStore.get().opened === null) openRoot(lastFolder);
  }, [lastFolder]);
  useEffect(watchPasteAvailability, []);
  useFolderWatch(root);

  if (!root) {
    return (
      <div className="flex flex-col items-center gap-2 px-3 py-8 text-center text-xs text-muted">
        <FolderOpen aria-hidden className="size-6 text-faint" />
        <p>No folder opened</p>
        <button type="button" className="rounded-md border border-line px-3 py-1 hover:bg-raised" onClick={chooseFolder}>
          Open Folder
        </button>
      </div>
    );
  }
  const back = backTarget(s);
  const rootName = shownPath(baseName(root));
  return (
    <div className="flex h-full flex-col">
      <div className="flex shrink-0 items-center gap-1.5 px-3 py-1 text-xs">
        {back && (
          <Tip label={`Back to ${shownPath(baseName(back))}`}>
            <button type="button" aria-label={`Back to ${shownPath(baseName(back))}`} className="text-muted hover:text-fg" onClick={goBack}>
              <ArrowLeft className="size-3.5" />
            </button>
          </Tip>
        )}
        <Tip label={shownPath(root)}>
          <span className="min-w-0 flex-1 truncate font-medium">{rootName}</span>
        </Tip>
        <Tip label="Open a different folder">
          <button type="button" aria-label="Open a different folder" className="text-muted hover:text-fg" onClick={chooseFolder}>
            <FolderOpen className="size-3.5" />
          </button>
        </Tip>
      </div>
      <FileSearchArea root={root} rootName={rootName} tree={<FileTree root={root} />} />
    </div>
  );
}
