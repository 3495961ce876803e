// The whole-line highlight of the statement Run would execute: only while Run
// would pick the statement at the cursor (no selection, no PL/SQL text).
import { isPlsql, statementAtCursor } from "../sql/statements";
import { monaco, type CodeEditor } from "./monaco/monaco";

export const CURRENT_STATEMENT_CLASS = "sql-current-statement";

export function currentStatementDecorations(editor: CodeEditor, plsqlMode: boolean): monaco.editor.IModelDeltaDecoration[] {
  const model = editor.getModel();
  const selection = editor.getSelection();
  if (!model || !selection || !selection.isEmpty() || plsqlMode) return [];
  const text = model.getValue();
  if (isPlsql(text)) return [];
  const piece = statementAtCursor(text, model.getOffsetAt(selection.getPosition()));
  if (!piece.text) return [];
  const first = model.getPositionAt(piece.start).lineNumber;
  const last = model.getPositionAt(piece.end).lineNumber;
  return [{ range: new monaco.Range(first, 1, last, 1), options: { isWholeLine: true, className: CURRENT_STATEMENT_CLASS } }];
}
