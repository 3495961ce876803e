// The page: workbench over status bar, toasts at the bottom right. Once drawn,
// the regions load what they show, all at once.
import { useEffect } from "react";
import { Toaster } from "sonner";
import { startCatalog } from "./catalog/catalogStore";
import { startConnections } from "./connections/connectionsStore";
import { loadEditorSettings } from "./format/editorSettingsStore";
import { loadHistory } from "./history/historyStore";
import { loadShellLayout } from "./layout/layoutStore";
import { notify } from "./lib/toasts";
import { loadMcpStatus } from "./mcp/mcpStore";
import { restoreToasts } from "./session/restoreToasts";
import type { RestoreReport } from "./session/sessionStart";
import { loadTheme, useTheme } from "./settings/theme";
import { TooltipProvider } from "./ui/Tooltip";
import { StatusBar } from "./workbench/StatusBar";
import { Workbench } from "./workbench/Workbench";

export function App({ restored }: { restored: RestoreReport }) {
  const theme = useTheme();
  useEffect(() => {
    for (const toast of restoreToasts(restored.dropped, restored.detached)) notify(toast);
    void loadTheme();
    void loadShellLayout();
    void loadMcpStatus();
    void loadEditorSettings();
    startConnections();
    startCatalog();
    void loadHistory();
  }, [restored]);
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
