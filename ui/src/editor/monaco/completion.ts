// The completion provider of the "sql" language: asks the catalog at every
// keystroke (each answer is incomplete) and after a ".".
import { invoke } from "../../bridge";
import { catalogStore } from "../../catalog/catalogStore";
import { columnsOf } from "../../catalog/columnCache";
import { complete, type CompletionSources, type Suggestion } from "../../catalog/completion";
import { editorSettingsStore } from "../../format/editorSettingsStore";
import { textIndexOf } from "../textFacts";
import { monaco } from "./monaco";
import { SQL } from "./sqlLanguage";

const { CompletionItemKind, CompletionItemInsertTextRule } = monaco.languages;
const KINDS = { column: CompletionItemKind.Field, table: CompletionItemKind.Class, keyword: CompletionItemKind.Keyword };

const sources = (): CompletionSources => ({
  connectionId: catalogStore.get().completionConnection,
  autoAlias: editorSettingsStore.get().editor.autoAlias,
  columns: columnsOf,
  tables: (connectionId, prefix, limit) => invoke("metadata_tables", { connectionId, prefix, limit }),
});

function item(s: Suggestion, range: monaco.IRange): monaco.languages.CompletionItem {
  return {
    kind: KINDS[s.kind],
    label: s.label,
    detail: s.detail,
    // A plain string: the editor shows it as text, never as markup.
    documentation: s.documentation,
    insertText: s.insertText,
    insertTextRules: s.snippet ? CompletionItemInsertTextRule.InsertAsSnippet : undefined,
    sortText: s.sortText,
    range,
  };
}

export function registerCompletion(): void {
  monaco.languages.registerCompletionItemProvider(SQL, {
    triggerCharacters: ["."],
    provideCompletionItems: async (model, position) => {
      const line = model.getLineContent(position.lineNumber);
      // The statements around the cursor stand for the whole text: reading them costs the same at any length.
      const window = textIndexOf(model)?.statementWindow(position.lineNumber - 1, position.column - 1);
      const from = window ? new monaco.Position(window.from.line + 1, window.from.col + 1) : new monaco.Position(1, 1);
      const to = window
        ? new monaco.Position(window.to.line + 1, Math.min(window.to.col + 1, model.getLineMaxColumn(window.to.line + 1)))
        : model.getFullModelRange().getEndPosition();
      const at = {
        text: model.getValueInRange(monaco.Range.fromPositions(from, to)),
        offset: model.getOffsetAt(position) - model.getOffsetAt(from),
        lineBefore: line.slice(0, position.column - 1),
        lineAfter: line.slice(position.column - 1),
      };
      try {
        const { word, suggestions } = await complete(at, sources());
        const range = new monaco.Range(position.lineNumber, position.column - word.length, position.lineNumber, position.column);
        return { incomplete: true, suggestions: suggestions.map((s) => item(s, range)) };
      } catch {
        // A failed table search fails this request only; the next keystroke asks again.
        return { incomplete: true, suggestions: [] };
      }
    },
  });
}
