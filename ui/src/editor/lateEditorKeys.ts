// Keys typed into the editor that reach the page after a later click (see
// lib/lateKeys): each goes into the tab's text it was typed in, at the caret it
// had there, and does what the editor would have done with it then, whatever
// the click changed (another tab shown, the grid focused, the caret moved).
// The key is read as the editor's own key bindings read it and done by the
// editor's own commands (brackets closed as typed, Enter and Tab indenting,
// word deletion, undo, the page's run and format keys): in the shown editor
// when it still shows that text, else in a second editor out of sight, put on
// the tab's text model at the held carets, so what is shown is left alone.
import { StandardKeyboardEvent } from "monaco-editor/base/browser/keyboardEvent.js";
import { StandaloneServices } from "monaco-editor/editor/standalone/browser/standaloneServices.js";
import { IKeybindingService } from "monaco-editor/platform/keybinding/common/keybinding.js";
import { clipboard } from "../bridge";
import { writeClipboard } from "../lib/clipboard";
import { isMacKeyboard } from "../lib/keyboard";
import { addKeyTarget, keyTargetCame, typedText, type KeyTarget } from "../lib/lateKeys";
import { sessionExtras, setViewState } from "../session/sessionExtras";
import { noteTypedText } from "../session/tabStore";
import { closeCompletionList, currentEditor } from "./editorHandle";
import { holdPlace, type Place } from "./heldPlace";
import { monaco, type CodeEditor } from "./monaco/monaco";
import { EDITOR_OPTIONS } from "./monaco/options";

/** Adds the page's own keys to an editor; `tabOf` tells the tab whose text it holds. */
export type InstallKeys = (editor: CodeEditor, tabOf: () => string | null) => void;

/** What a key does to the editor put at its place. */
type Act = (editor: CodeEditor, place: Place) => void | Promise<void>;

// Commands that act on whichever editor has the keyboard: done on the out-of-sight one's text instead.
const FOCUS_BOUND: Record<string, Act> = {
  undo: (editor) => editor.getModel()!.undo(),
  redo: (editor) => editor.getModel()!.redo(),
  "editor.action.selectAll": (editor) => editor.setSelection(editor.getModel()!.getFullModelRange()),
};

/** The text Copy takes: the selections, or with none the carets' whole lines, as the editor copies them. */
function copiedText(editor: CodeEditor): string {
  const model = editor.getModel()!;
  const wholeLines = editor.getOption(monaco.editor.EditorOption.emptySelectionClipboard);
  const parts = (editor.getSelections() ?? []).map((s) => {
    if (!s.isEmpty()) return model.getValueInRange(s);
    return wholeLines ? model.getLineContent(s.positionLineNumber) + model.getEOL() : "";
  });
  return parts.join(model.getEOL());
}

const copy: Act = (editor) => void writeClipboard(copiedText(editor));
const cut: Act = (editor) => {
  void writeClipboard(copiedText(editor));
  editor.trigger("keyboard", "cut", null);
};
const paste: Act = async (_editor, place) => {
  pastes++;
  try {
    const text = await clipboard.readText().catch(() => null);
    if (text && outOfSight && hold(outOfSight, place)) actAt(outOfSight, place, (e) => e.trigger("keyboard", "paste", { text }));
  } finally {
    pastes--;
  }
};

// The browser's own clipboard keys, which the editor takes as clipboard events that a late key never
// brings: [key, with Ctrl (Cmd on a Mac), with Shift, what it does].
const CLIPBOARD: [string, boolean, boolean, Act][] = [
  ["c", true, false, copy],
  ["Insert", true, false, copy],
  ["x", true, false, cut],
  ["Delete", false, true, cut],
  ["v", true, false, paste],
  ["Insert", false, true, paste],
];

function clipboardAct(e: KeyboardEvent): Act | null {
  const command = isMacKeyboard() ? e.metaKey : e.ctrlKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (e.altKey || (isMacKeyboard() ? e.ctrlKey : e.metaKey)) return null;
  return CLIPBOARD.find(([k, c, s]) => k === key && c === command && s === e.shiftKey)?.[3] ?? null;
}

type Resolution = { kind: number; commandId?: string | null; commandArgs?: unknown };
const FOUND = 2;

/** What the key does in the editor at its place, as the editor's key bindings say; null for nothing. */
function actOf(editor: CodeEditor, e: KeyboardEvent): Act | null {
  const keys = StandaloneServices.get(IKeybindingService);
  const bound = keys.softDispatch(new StandardKeyboardEvent(e), editor.getDomNode()!) as Resolution;
  // The page's own keys are actions of each editor, found under the editor's id: the same action of
  // whichever editor acts is wanted.
  const own = `${editor.getId()}:`;
  const found = bound.kind === FOUND ? bound.commandId : null;
  const command = found?.startsWith(own) ? found.slice(own.length) : found;
  if (command) return FOCUS_BOUND[command] ?? ((ed) => ed.trigger("keyboard", command, bound.commandArgs));
  // Enter types a line break (indented as the line before), as in the editor's own text area.
  const text = e.key === "Enter" && !e.ctrlKey && !e.metaKey && !e.altKey ? "\n" : typedText(e);
  if (text !== null) return (ed) => ed.trigger("keyboard", "type", { text });
  return clipboardAct(e);
}

/**
 * An editor taking a late key may not know which closing brackets and quotes
 * an editor put in as their opening ones were typed (the shown editor forgets
 * them as it shows another tab, the out-of-sight one never saw them): a closing
 * one typed before its twin goes over it, and Backspace between a pair takes
 * both, as they do for the ones the editor put in.
 */
const LATE_KEY_OPTIONS = { autoClosingOvertype: "always", autoClosingDelete: "always" } as const;

let outOfSight: CodeEditor | null = null;
/** The place whose text the out-of-sight editor is changing. */
let acting: Place | null = null;
/** How long the out-of-sight editor outlives the last late key (late keys come in bursts). */
const KEPT_MS = 2000;
let dropTimer: ReturnType<typeof setTimeout> | null = null;
/** The pastes waiting for the clipboard, which it must outlive. */
let pastes = 0;

function dropWhenIdle(): void {
  if (dropTimer) clearTimeout(dropTimer);
  dropTimer = setTimeout(() => {
    dropTimer = null;
    if (pastes > 0 || !outOfSight) return dropWhenIdle();
    const host = outOfSight.getContainerDomNode();
    outOfSight.dispose();
    host.remove();
    outOfSight = null;
  }, KEPT_MS);
}

function outOfSightEditor(install: InstallKeys): CodeEditor {
  dropWhenIdle();
  if (outOfSight) return outOfSight;
  const host = document.createElement("div");
  // Never focused, never read out, never seen.
  host.inert = true;
  host.setAttribute("aria-hidden", "true");
  Object.assign(host.style, { position: "fixed", left: "-10000px", top: "0", visibility: "hidden" });
  document.body.append(host);
  const editor = monaco.editor.create(host, {
    ...EDITOR_OPTIONS,
    model: null,
    automaticLayout: false,
    quickSuggestions: false,
    suggestOnTriggerCharacters: false,
    hover: { enabled: "off" },
    occurrencesHighlight: "off",
    folding: false,
    ...LATE_KEY_OPTIONS,
  });
  // Its key bindings resolve as the shown editor's do while that one has the keyboard.
  for (const key of ["editorFocus", "editorTextFocus", "textInputFocus"]) editor.createContextKey(key, true);
  install(editor, () => acting?.tabId ?? null);
  editor.onDidChangeModelContent(() => {
    const place = acting;
    if (place) noteTypedText(place.tabId, () => (place.model.isDisposed() ? undefined : place.model.getValue()));
  });
  outOfSight = editor;
  return editor;
}

/** Puts the out-of-sight editor at the place, where a key is read; false when its tab is gone. */
function hold(editor: CodeEditor, place: Place): boolean {
  if (place.model.isDisposed()) return false;
  if (editor.getModel() !== place.model) editor.setModel(place.model);
  const { width, height } = editor.getLayoutInfo();
  if (width !== place.width || height !== place.height) editor.layout({ width: place.width, height: place.height });
  editor.setSelections(place.selections);
  return true;
}

const sameSelections = (a: readonly monaco.Selection[] | null, b: readonly monaco.Selection[]) =>
  a !== null && a.length === b.length && a.every((s, i) => s.equalsSelection(b[i]));

/**
 * Does `act` in the shown editor, which shows the place's text: at the place's
 * carets, which it keeps after when it stood there (it is the place); when the
 * click had put its carets elsewhere in the text, they and its scroll position
 * go back there after (moved with the text).
 */
function actInShown(shown: CodeEditor, place: Place, act: Act): void | Promise<void> {
  const own = sameSelections(shown.getSelections(), place.selections) ? [] : (shown.getSelections() ?? []);
  const stickiness = monaco.editor.TrackedRangeStickiness.NeverGrowsWhenTypingAtEdges;
  const tracked = own.length > 0 ? shown.createDecorationsCollection(own.map((range) => ({ range, options: { stickiness } }))) : null;
  const scroll = { scrollTop: shown.getScrollTop(), scrollLeft: shown.getScrollLeft() };
  if (tracked) shown.setSelections(place.selections);
  const { autoClosingOvertype = "auto", autoClosingDelete = "auto" } = shown.getRawOptions();
  shown.updateOptions(LATE_KEY_OPTIONS);
  try {
    return act(shown, place);
  } finally {
    shown.updateOptions({ autoClosingOvertype, autoClosingDelete });
    place.selections = shown.getSelections() ?? place.selections;
    if (tracked) {
      const ranges = tracked.getRanges();
      tracked.clear();
      if (ranges.length === own.length) shown.setSelections(ranges.map((r, i) => monaco.Selection.fromRange(r, own[i].getDirection())));
      shown.setScrollPosition(scroll, monaco.editor.ScrollType.Immediate);
    }
    // A key taken while the keyboard is elsewhere leaves no completion list open.
    if (!shown.hasWidgetFocus()) closeCompletionList(shown);
  }
}

/**
 * Does `act` where the place's text is: in the shown editor when it shows it
 * (it remembers what it did there: the brackets it closed, the typing to undo
 * in one step), else in the out-of-sight editor held at the place, and keeps
 * the carets it leaves for the next key and for when the tab is shown again.
 */
function actAt(editor: CodeEditor, place: Place, act: Act): void | Promise<void> {
  const shown = currentEditor();
  if (shown && shown !== editor && shown.getModel() === place.model) return actInShown(shown, place, act);
  acting = place;
  try {
    return act(editor, place);
  } finally {
    acting = null;
    place.selections = editor.getSelections() ?? place.selections;
    const saved = sessionExtras.get().viewStates[place.tabId] as monaco.editor.ICodeEditorViewState | undefined;
    const state = editor.saveViewState();
    if (saved && state) setViewState(place.tabId, { ...saved, cursorState: state.cursorState });
  }
}

/** Runs what follows once the place's waiting paste is done, and makes it what the next keys wait for. */
function afterPending(place: Place, next: () => void | Promise<void>): void {
  const done = (place.pending ?? Promise.resolve()).then(next);
  place.pending = done;
  void done.finally(() => {
    if (place.pending === done) place.pending = null;
  });
}

/** Takes a late key at the place; false for a key the editor has no use for, which goes on its way. */
function takeKey(place: Place, e: KeyboardEvent, install: InstallKeys): boolean {
  const editor = outOfSightEditor(install);
  if (place.pending) {
    // Read when its turn comes: what the key does depends on what the paste leaves.
    afterPending(place, () => {
      const act = hold(editor, place) ? actOf(editor, e) : null;
      return act ? actAt(editor, place, act) : undefined;
    });
    return true;
  }
  // A tab closed since takes its keys with it.
  if (!hold(editor, place)) return true;
  const act = actOf(editor, e);
  if (!act) return false;
  const waits = actAt(editor, place, act);
  if (waits) afterPending(place, () => waits);
  return true;
}

/**
 * Registers the shown editor as a key target; `shownTab` tells the tab it
 * shows, `install` adds the page's own keys to an editor. Answers the call
 * that stops it, and the one that takes the keys typed while it loaded, at
 * its caret, once it shows a tab.
 */
export function takeLateKeys(
  shown: CodeEditor,
  shownTab: () => string | null,
  install: InstallKeys,
): { stop: () => void; takeAwaited: () => void } {
  const target: KeyTarget = {
    owns: () => shown.hasTextFocus(),
    hold: () => {
      const model = shown.getModel();
      const tabId = shownTab();
      if (!model || !tabId) return { take: () => true };
      const { width, height } = shown.getLayoutInfo();
      const place = holdPlace({ tabId, model, selections: shown.getSelections() ?? [], width, height, pending: null });
      return { take: (e) => takeKey(place, e, install), place };
    },
  };
  return { stop: addKeyTarget(target), takeAwaited: () => keyTargetCame(target) };
}
