// The one code editor on the page, for the toolbar: what Run would execute,
// and formatting with the note.
import { editorSettingsStore } from "../format/editorSettingsStore";
import { noteFor, showFormatNote } from "../format/formatNote";
import { formatSql } from "../format/formatSql";
import type { RunTarget } from "../sql/statements";
import { takeLastFormatResult } from "./formatResult";
import type { CodeEditor, monaco } from "./monaco/monaco";

let current: CodeEditor | null = null;

export function setCurrentEditor(editor: CodeEditor | null): void {
  current = editor;
}

export function currentEditor(): CodeEditor | null {
  return current;
}

// The keyboard was sent to the editor before it was made (the first tab after none): it takes it as it shows.
let focusWanted = false;

/** Puts the keyboard in the editor of the shown tab, at its caret: now, or as the editor shows when it is still to come. */
export function focusShownEditor(): void {
  if (current) current.focus();
  else focusWanted = true;
}

/** Whether the keyboard was sent to an editor still to come; asking clears it. */
export function takeFocusWanted(): boolean {
  const wanted = focusWanted;
  focusWanted = false;
  return wanted;
}

/** Closes the completion list, as a run starts: the list stays over the text otherwise. */
export function closeCompletionList(editor: CodeEditor): void {
  editor.trigger("run", "hideSuggestWidget", null);
}

/** What Run takes from a text with a selection or caret: the selection when there is one, else the text and the caret. */
export function runTargetAt(model: monaco.editor.ITextModel, selection: monaco.Selection | null): RunTarget {
  return {
    text: model.getValue(),
    selection: selection && !selection.isEmpty() ? model.getValueInRange(selection) : null,
    cursorOffset: selection ? model.getOffsetAt(selection.getPosition()) : 0,
  };
}

export function runTargetOf(editor: CodeEditor): RunTarget | null {
  const model = editor.getModel();
  return model && runTargetAt(model, editor.getSelection());
}

/**
 * Formats the selection, or the whole text, through the editor's own format
 * commands (so the change is one undoable edit). With `note` (the toolbar's
 * button) the toolbar shows how it went and the editor takes the keyboard back.
 */
export async function formatInEditor(editor: CodeEditor, note: boolean): Promise<void> {
  const model = editor.getModel();
  const selection = editor.getSelection();
  if (!model) return;
  const ranged = selection !== null && !selection.isEmpty();
  takeLastFormatResult();
  await editor.getAction(ranged ? "editor.action.formatSelection" : "editor.action.formatDocument")?.run();
  if (note) {
    // The editor skips its providers for some texts; the same rules then say why.
    const text = ranged ? model.getValueInRange(selection) : model.getValue();
    showFormatNote(noteFor(takeLastFormatResult() ?? formatSql(text, editorSettingsStore.get().formatter)));
    editor.focus();
  }
}
