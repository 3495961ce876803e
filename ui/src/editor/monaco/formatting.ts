// The formatting providers of the "sql" language, for the whole text and for
// a range. Each answers one edit replacing the text when the result is ok and
// changed; the last result is kept for the toolbar's note.
import { editorSettingsStore } from "../../format/editorSettingsStore";
import { formatSql, type FormatResult } from "../../format/formatSql";
import { monaco } from "./monaco";
import { SQL } from "./sqlLanguage";

let lastResult: FormatResult | null = null;

/** Takes the result of the last formatting request, if one came since the last take. */
export function takeLastFormatResult(): FormatResult | null {
  const result = lastResult;
  lastResult = null;
  return result;
}

function edits(model: monaco.editor.ITextModel, range: monaco.IRange): monaco.languages.TextEdit[] {
  const result = formatSql(model.getValueInRange(range), editorSettingsStore.get().formatter);
  lastResult = result;
  return result.ok && result.changed ? [{ range, text: result.text }] : [];
}

export function registerFormatting(): void {
  monaco.languages.registerDocumentFormattingEditProvider(SQL, {
    provideDocumentFormattingEdits: (model) => edits(model, model.getFullModelRange()),
  });
  monaco.languages.registerDocumentRangeFormattingEditProvider(SQL, {
    provideDocumentRangeFormattingEdits: (model, range) => edits(model, range),
  });
}
