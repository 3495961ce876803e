// The formatting providers of the "sql" language, for the whole text and for
// a range. Each answers one edit replacing the text when the result is ok and
// changed; the last result is kept for the toolbar's note.
import { editorSettingsStore } from "../../format/editorSettingsStore";
import { formatSql } from "../../format/formatSql";
import { setLastFormatResult } from "../formatResult";
import { monaco } from "./monaco";
import { SQL } from "./sqlLanguage";


function edits(model: monaco.editor.ITextModel, range: monaco.IRange): monaco.languages.TextEdit[] {
  const result = formatSql(model.getValueInRange(range), editorSettingsStore.get().formatter);
  setLastFormatResult(result);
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
