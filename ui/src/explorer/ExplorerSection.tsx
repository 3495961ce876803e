// The Explorer section's folder: the one opened last (from the settings) or
// chosen with "Open Folder". The tree under it comes with the file explorer.
import { FolderOpen } from "lucide-react";
import { useEffect, useState } from "react";
import { dialog, errorText, invoke } from "../bridge";
import { nativeChoice } from "../lib/nativeDialog";
import { useStore } from "../lib/store";
import { notify } from "../lib/toasts";
import { settingsStore } from "../settings/settingsStore";
import { Tip } from "../ui/Tooltip";

export function baseName(path: string): string {
  const parts = path.split(/[/\\]/).filter(Boolean);
  return parts[parts.length - 1] ?? path;
}

export function ExplorerSection() {
  const lastFolder = useStore(settingsStore).settings?.lastFolder ?? null;
  const [root, setRoot] = useState<string | null>(null);
  useEffect(() => {
    if (lastFolder) setRoot((r) => r ?? lastFolder);
  }, [lastFolder]);

  async function openFolder() {
    const path = await nativeChoice(() => dialog.pickFolder());
    if (!path) return;
    setRoot(path);
    invoke("set_last_folder", { path }).catch((e) =>
      notify({ kind: "error", title: "Couldn't remember this folder", description: errorText(e) }),
    );
  }

  if (!root) {
    return (
      <div className="flex flex-col items-center gap-2 px-3 py-8 text-center text-xs text-muted">
        <FolderOpen aria-hidden className="size-6 text-faint" />
        <p>No folder opened</p>
        <button type="button" className="rounded-md border border-line px-3 py-1 hover:bg-raised" onClick={openFolder}>
          Open Folder
        </button>
      </div>
    );
  }
  return (
    <div className="flex flex-col">
      <div className="flex items-center justify-between gap-2 px-3 py-1 text-xs">
        <Tip label={root}>
          <span className="truncate font-medium">{baseName(root)}</span>
        </Tip>
        <Tip label="Open a different folder">
          <button type="button" aria-label="Open a different folder" className="text-muted hover:text-fg" onClick={openFolder}>
            <FolderOpen className="size-3.5" />
          </button>
        </Tip>
      </div>
      <div data-region="Explorer" className="px-3 py-2 text-xs text-faint">
        Explorer
      </div>
    </div>
  );
}
