// The one code editor: it shows the active tab's text model, keeps each tab's
// view state, hands user edits to the tab, runs and formats by key, and
// highlights the statement at the cursor.
import { useEffect, useLayoutEffect, useRef } from "react";
import { useStore } from "../lib/store";
import { plsqlModeStore, runTab } from "../run/runStore";
import { noteViewMoved, sessionExtras, setViewState, syncViewState } from "../session/sessionExtras";
import { hasTypedText, noteTypedText, tabsStore } from "../session/tabStore";
import type { EditorTab } from "../session/types";
import { themeStore, useTheme } from "../settings/theme";
import { currentStatementLines, showCurrentStatement } from "./currentStatement";
import { closeCompletionList, formatInEditor, runTargetOf, setCurrentEditor, takeFocusWanted } from "./editorHandle";
import { takeLateKeys, type InstallKeys } from "./lateEditorKeys";
import { monaco, type CodeEditor as Editor } from "./monaco/monaco";
import { EDITOR_OPTIONS } from "./monaco/options";
import { modelFor, setupEditor } from "./monaco/setup";
import { EDITOR_THEME } from "./monaco/themes";

const { KeyMod, KeyCode } = monaco;

/** The page's own keys in an editor: Run for the tab whose text it holds (`tabOf`), and Format. */
const installKeys: InstallKeys = (editor, tabOf) => {
  editor.addAction({
    id: "run-query",
    label: "Run Query",
    keybindings: [KeyMod.CtrlCmd | KeyCode.Enter, KeyMod.CtrlCmd | KeyMod.Shift | KeyCode.Enter],
    run: (e) => {
      closeCompletionList(e as Editor);
      const target = runTargetOf(e as Editor);
      const tabId = tabOf();
      if (target && tabId) void runTab(tabId, target);
    },
  });
  // Shift+Alt+F formats on every platform, as the format button does but without its note. An action,
  // not a command: a command's key is the whole page's, an action's is its own editor's.
  editor.addAction({
    id: "format-sql",
    label: "Format SQL",
    keybindings: [KeyMod.Shift | KeyMod.Alt | KeyCode.KeyF],
    run: (e) => void formatInEditor(e as Editor, false),
  });
};

export function CodeEditor({ tab }: { tab: EditorTab }) {
  const host = useRef<HTMLDivElement>(null);
  const editorRef = useRef<Editor | null>(null);
  const shownTab = useRef<string | null>(null);
  // True while the editor changes what it shows: that is no user action.
  const switching = useRef(false);
  const theme = useTheme();
  const plsqlMode = useStore(plsqlModeStore);
  const decorations = useRef<monaco.editor.IEditorDecorationsCollection | null>(null);
  const plsqlRef = useRef(plsqlMode);
  const takeAwaitedKeys = useRef(() => {});
  plsqlRef.current = plsqlMode;

  useLayoutEffect(() => {
    setupEditor();
    const editor = monaco.editor.create(host.current!, { ...EDITOR_OPTIONS, model: null, theme: EDITOR_THEME[themeStore.get()] });
    editorRef.current = editor;
    decorations.current = editor.createDecorationsCollection();
    installKeys(editor, () => shownTab.current);
    setCurrentEditor(editor);
    const lateKeys = takeLateKeys(editor, () => shownTab.current, installKeys);
    takeAwaitedKeys.current = lateKeys.takeAwaited;
    // A key changes the text and moves the cursor: the highlight follows once, after both.
    let highlightQueued = false;
    const highlight = () => {
      if (highlightQueued) return;
      highlightQueued = true;
      queueMicrotask(() => {
        highlightQueued = false;
        if (editorRef.current === editor) showCurrentStatement(decorations.current!, currentStatementLines(editor, plsqlRef.current));
      });
    };
    const saveView = () => {
      if (!switching.current && shownTab.current) noteViewMoved(shownTab.current, () => editor.saveViewState());
    };
    const subscriptions = [
      editor.onDidChangeModelContent(() => {
        const model = editor.getModel();
        if (!switching.current && shownTab.current && model) {
          noteTypedText(shownTab.current, () => (model.isDisposed() ? undefined : model.getValue()));
        }
        highlight();
      }),
      editor.onDidChangeCursorSelection(() => {
        saveView();
        highlight();
      }),
      editor.onDidScrollChange(saveView),
    ];
    return () => {
      syncViewState();
      lateKeys.stop();
      subscriptions.forEach((s) => s.dispose());
      setCurrentEditor(null);
      editor.setModel(null); // the models outlive the editor
      editor.dispose();
      editorRef.current = null;
    };
  }, []);

  // Show the tab: save the view state of the one shown before, restore this one's.
  useLayoutEffect(() => {
    const editor = editorRef.current!;
    if (shownTab.current === tab.id) return;
    const firstShown = shownTab.current === null;
    // Only the shown tab's view is ever noted as moved: setting it here takes the note's place.
    if (shownTab.current) setViewState(shownTab.current, editor.saveViewState());
    switching.current = true;
    try {
      editor.setModel(modelFor(tab));
      const saved = sessionExtras.get().viewStates[tab.id] as monaco.editor.ICodeEditorViewState | undefined;
      if (saved) editor.restoreViewState(saved);
      else {
        editor.setPosition({ lineNumber: 1, column: 1 });
        editor.setScrollTop(0);
      }
    } finally {
      switching.current = false;
    }
    shownTab.current = tab.id;
    showCurrentStatement(decorations.current!, currentStatementLines(editor, plsqlRef.current));
    // The editor loads late: when it first shows, it takes the keyboard only
    // if nothing else has it (the person may be typing in the terminal), or
    // if it was sent here ("+" clicked while no tab was open).
    const elsewhere = document.activeElement !== null && document.activeElement !== document.body;
    if (takeFocusWanted() || !(firstShown && elsewhere)) editor.focus();
    // Keys typed while it loaded, with the keyboard nowhere, were for it.
    if (firstShown) takeAwaitedKeys.current();
  }, [tab]);

  // A text set from outside the editor (not typed in it) replaces the model's text. The tab is read
  // as it is now: this render's copy may be older than what has been typed since, and text typed but
  // not yet in the tab is newer than the tab's.
  useEffect(() => {
    const model = editorRef.current?.getModel();
    const sql = tabsStore.get().tabs.find((t) => t.id === tab.id)?.sql ?? tab.sql;
    if (!model || shownTab.current !== tab.id || hasTypedText(tab.id) || model.getValue() === sql) return;
    switching.current = true;
    try {
      model.setValue(sql);
    } finally {
      switching.current = false;
    }
  }, [tab]);

  useEffect(() => monaco.editor.setTheme(EDITOR_THEME[theme]), [theme]);

  useEffect(() => {
    const editor = editorRef.current;
    if (editor) showCurrentStatement(decorations.current!, currentStatementLines(editor, plsqlMode));
  }, [plsqlMode]);

  return <div ref={host} data-region="Editor" className="min-h-0 flex-1" />;
}
