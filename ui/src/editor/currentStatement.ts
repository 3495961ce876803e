// The whole-line highlight of the statement Run would execute: only while Run
// would pick the statement at the cursor (no selection, no PL/SQL text). The
// statement comes from the model's text index, so finding it costs what the
// lines around the cursor cost.
import type { StatementLines } from "../sql/textIndex";
import { monaco, type CodeEditor } from "./monaco/monaco";
import { textIndexOf } from "./textFacts";

export const CURRENT_STATEMENT_CLASS = "sql-current-statement";

/** The lines to highlight (0-based), or null for none. */
export function currentStatementLines(editor: CodeEditor, plsqlMode: boolean): StatementLines | null {
  const model = editor.getModel();
  const selection = editor.getSelection();
  if (!model || !selection || !selection.isEmpty() || plsqlMode) return null;
  const index = textIndexOf(model);
  if (!index || index.isPlsql()) return null;
  const at = selection.getPosition();
  return index.statementAt(at.lineNumber - 1, at.column - 1);
}

/** Puts the highlight on those lines; leaves the decorations alone when they already cover them. */
export function showCurrentStatement(decorations: monaco.editor.IEditorDecorationsCollection, lines: StatementLines | null): void {
  const shown = decorations.getRanges();
  const range = lines && new monaco.Range(lines.first + 1, 1, lines.last + 1, 1);
  if (range === null ? shown.length === 0 : shown.length === 1 && shown[0].equalsRange(range)) return;
  decorations.set(range ? [{ range, options: { isWholeLine: true, className: CURRENT_STATEMENT_CLASS } }] : []);
}
