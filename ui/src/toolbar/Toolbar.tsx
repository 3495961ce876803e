// Run, Save, PL/SQL, Export, Format with its options menu, and at the right
// end the format note and how the last run went.
import { Braces, Download, Play, Save, WandSparkles } from "lucide-react";
import { useState } from "react";
import { useRunBlockedReason } from "../connections/connectionsStore";
import { currentEditor, formatInEditor, runTargetOf } from "../editor/editorHandle";
import { openExportDialog } from "../export/exportDialogStore";
import { FormatMenu } from "../format/FormatMenu";
import { useStore } from "../lib/store";
import { plsqlModeStore, runActiveTab, useTabRun } from "../run/runStore";
import { saveTab } from "../session/tabFiles";
import type { EditorTab } from "../session/types";
import { isPlsql } from "../sql/statements";
import { Spinner } from "../ui/Spinner";
import { RunSummary } from "./RunSummary";
import { ToolButton } from "./ToolButton";
import { EXPORT_TIP, FORMAT_TIP, PLSQL_TIP } from "./toolbarTexts";

function run(tab: EditorTab) {
  const editor = currentEditor();
  const target = (editor && runTargetOf(editor)) ?? { text: tab.sql, selection: null, cursorOffset: 0 };
  void runActiveTab(target);
}

function format() {
  const editor = currentEditor();
  if (editor) void formatInEditor(editor, true);
}

export function Toolbar({ tab }: { tab: EditorTab }) {
  const blocked = useRunBlockedReason();
  const state = useTabRun(tab.id);
  const plsqlMode = useStore(plsqlModeStore);
  const [saving, setSaving] = useState(false);
  const running = state.status === "running";
  const autoPlsql = !plsqlMode && isPlsql(tab.sql);
  const canExport = state.status === "success" && (state.result?.columns.length ?? 0) > 0 && blocked === null;

  const save = async () => {
    setSaving(true);
    try {
      await saveTab(tab.id);
    } finally {
      setSaving(false);
    }
  };

  return (
    <div role="toolbar" aria-label="Query" className="flex h-8 shrink-0 items-center gap-1 border-b border-line px-2">
      <ToolButton disabled={running || blocked !== null} tooltip={blocked} onClick={() => run(tab)}>
        {running ? <Spinner className="size-3.5" /> : <Play className="size-3.5 text-ok" />}
        Run
        <kbd className="font-sans text-[10px] text-faint">⌘⏎</kbd>
      </ToolButton>
      <ToolButton disabled={saving || !tab.dirty} onClick={() => void save()}>
        {saving ? <Spinner className="size-3.5" /> : <Save className="size-3.5" />}
        Save
      </ToolButton>
      <ToolButton
        pressed={plsqlMode}
        tooltip={plsqlMode ? PLSQL_TIP.on : autoPlsql ? PLSQL_TIP.auto : PLSQL_TIP.off}
        onClick={() => plsqlModeStore.set(!plsqlMode)}
      >
        <Braces className="size-3.5" />
        PL/SQL
        {autoPlsql && <span className="rounded bg-accent/15 px-1 text-[10px] text-accent">auto</span>}
      </ToolButton>
      <ToolButton disabled={!canExport} tooltip={canExport ? EXPORT_TIP.enabled : EXPORT_TIP.disabled} onClick={openExportDialog}>
        <Download className="size-3.5" />
        Export
      </ToolButton>
      <div className="flex items-center">
        <ToolButton tooltip={FORMAT_TIP} onClick={format}>
          <WandSparkles className="size-3.5" />
          Format
        </ToolButton>
        <FormatMenu />
      </div>
      <RunSummary run={state} />
    </div>
  );
}
