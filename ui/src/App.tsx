// The page: workbench over status bar, toasts at the bottom right. Once drawn,
// the regions load what they show, all at once.
import { useEffect } from "react";
import { Toaster } from "sonner";
import { startCatalog } from "./catalog/catalogStore";
import { startConnections } from "./connections/connectionsStore";
import { installSearchKey } from "./explorer/searchField";
import { loadEditorSettings } from "./format/editorSettingsStore";
import { loadHistory } from "./history/historyStore";
import { loadShellLayout } from "./layout/layoutStore";
import { notify, type ToastSpec } from "./lib/toasts";
import { loadMcpStatus } from "./mcp/mcpStore";
import { restoreToasts } from "./session/restoreToasts";
import type { RestoreReport } from "./session/sessionStart";
import { loadTheme, useTheme } from "./settings/theme";
import { TooltipProvider } from "./ui/Tooltip";
import { StatusBar } from "./workbench/StatusBar";
import { Workbench } from "./workbench/Workbench";

export function App({
  restored,
  reloaded,
  started,
}: {
  restored: RestoreReport;
  reloaded: Promise<ToastSpec | null>;
  started: Promise<ToastSpec[]>;
}) {
  const theme = useTheme();
  useEffect(() => {
    void reloaded.then((toast) => toast && notify(toast));
    void started.then((toasts) => toasts.forEach(notify));
    for (const toast of restoreToasts(restored)) notify(toast);
    void loadTheme();
    void loadShellLayout();
    void loadMcpStatus();
    void loadEditorSettings();
    startConnections();
    startCatalog();
    void loadHistory();
  }, [restored, reloaded, started]);
  useEffect(installSearchKey, []);
  return (
    <TooltipProvider delayDuration={500}>
      <div className="flex h-full flex-col">
        <Workbench />
        <StatusBar />
      </div>
      <Toaster position="bottom-right" theme={theme} />
    </TooltipProvider>
  );
}
