// Run, Save, PL/SQL, Export, Format with its options menu, and at the right
// end the format note and how the last run went. A click on a button leaves
// the keyboard where it was (in the editor), and so does the end of what it
// opened (the save dialog, the export dialog, the options menu).
import { Braces, Download, Play, Save, WandSparkles } from "lucide-react";
import { useMemo, useState } from "react";
import { useRunBlockedReason } from "../connections/connectionsStore";
import { ExportDialog } from "../export/ExportDialog";
import { exportDialogStore, openExportDialog } from "../export/exportDialogStore";
import { currentEditor, formatInEditor } from "../editor/editorHandle";
import { takeKeyboard } from "../editor/keyboardReturn";
import { plsqlTextStore } from "../editor/textFacts";
import { FormatMenu } from "../format/FormatMenu";
import { runKeyHint } from "../lib/keyboard";
import { useStore } from "../lib/store";
import { runClicked } from "../run/clickedRun";
import { plsqlModeStore, runStore, useTabRun, useTabRunValue } from "../run/runStore";
import { saveTab } from "../session/tabFiles";
import type { EditorTab } from "../session/types";
import { isPlsql } from "../sql/statements";
import { Spinner } from "../ui/Spinner";
import { RunSummary } from "./RunSummary";
import { useSettledRun } from "./settledRun";
import { ToolButton, WIDEST_ONLY } from "./ToolButton";
import { EXPORT_TIP, FORMAT_TIP, PLSQL_TIP } from "./toolbarTexts";

function format() {
  const editor = currentEditor();
  if (editor) void formatInEditor(editor, true);
}

function TabRunSummary({ tabId }: { tabId: string }) {
  return <RunSummary run={useSettledRun(useTabRun(tabId))} />;
}

export function Toolbar({ tab }: { tab: EditorTab }) {
  const blocked = useRunBlockedReason();
  // A further page changes only the run summary: the buttons read the few values they show.
  const status = useTabRunValue(tab.id, (s) => s.status);
  const hasColumns = useTabRunValue(tab.id, (s) => (s.result?.columns.length ?? 0) > 0);
  const plsqlMode = useStore(plsqlModeStore);
  const [saving, setSaving] = useState(false);
  const running = status === "running";
  // The editor knows it for the text it holds, typed keys included; other tabs are read from their text.
  const knownPlsql = useStore(plsqlTextStore)[tab.id];
  const textPlsql = useMemo(() => knownPlsql ?? isPlsql(tab.sql), [knownPlsql, tab.sql]);
  const autoPlsql = !plsqlMode && textPlsql;
  const exportOpen = useStore(exportDialogStore).open;
  const canExport = status === "success" && hasColumns && blocked === null;

  // Saved, the button turns off: pressed by the keyboard, it hands the keyboard on to the editor.
  const save = async () => {
    const keyboard = takeKeyboard();
    setSaving(true);
    try {
      await saveTab(tab.id);
    } finally {
      setSaving(false);
      keyboard.giveBack();
    }
  };

  // The toolbar is a size container: while it is narrow (the window at its
  // smallest) the buttons fold to their icons, so nothing wraps or is cut.
  // A press on the bar itself (between buttons, or through the disabled Run
  // while its query runs) leaves the keyboard where it was, as a button does.
  return (
    <div
      role="toolbar"
      aria-label="Query"
      className="@container flex h-8 shrink-0 items-center gap-1 border-b border-line px-2"
      onMouseDown={(e) => e.target === e.currentTarget && e.button === 0 && e.preventDefault()}
    >
      <ToolButton
        icon={running ? <Spinner className="size-3.5" /> : <Play className="size-3.5 text-ok" />}
        label="Run"
        keepLabel
        keepFocus
        disabled={running || blocked !== null}
        tooltip={blocked}
        onClick={(e) => void runClicked(e)}
      >
        <kbd data-testid="run-key" className={`font-sans text-[10px] text-faint ${WIDEST_ONLY}`}>
          {runKeyHint()}
        </kbd>
      </ToolButton>
      <ToolButton
        icon={saving ? <Spinner className="size-3.5" /> : <Save className="size-3.5" />}
        label="Save"
        keepFocus
        disabled={saving || !tab.dirty}
        onClick={() => void save()}
      />
      <ToolButton
        icon={<Braces className="size-3.5" />}
        label="PL/SQL"
        keepFocus
        pressed={plsqlMode}
        tooltip={plsqlMode ? PLSQL_TIP.on : autoPlsql ? PLSQL_TIP.auto : PLSQL_TIP.off}
        onClick={() => plsqlModeStore.set(!plsqlMode)}
      >
        {autoPlsql && <span className="rounded bg-accent/15 px-1 text-[10px] text-accent">auto</span>}
      </ToolButton>
      <ToolButton
        icon={<Download className="size-3.5" />}
        label="Export"
        keepFocus
        disabled={!canExport}
        tooltip={canExport ? EXPORT_TIP.ready : EXPORT_TIP.none}
        onClick={openExportDialog}
      />
      <div className="flex shrink-0 items-center">
        <ToolButton icon={<WandSparkles className="size-3.5" />} label="Format" keepFocus tooltip={FORMAT_TIP} onClick={format} />
        <FormatMenu />
      </div>
      <TabRunSummary tabId={tab.id} />
      {exportOpen && <ExportDialog title={tab.title} query={runStore.get()[tab.id]?.ranQuery ?? null} />}
    </div>
  );
}
