// The editor's options, as one table.
import type { monaco } from "./monaco";

export const EDITOR_OPTIONS: monaco.editor.IStandaloneEditorConstructionOptions = {
  ariaLabel: "SQL editor",
  automaticLayout: true,
  minimap: { enabled: false },
  fontSize: 13,
  fontFamily: '"JetBrains Mono Variable", ui-monospace, monospace',
  fontLigatures: true,
  lineNumbersMinChars: 3,
  padding: { top: 12, bottom: 12 },
  scrollBeyondLastLine: false,
  renderLineHighlight: "all",
  cursorBlinking: "smooth",
  smoothScrolling: true,
  wordWrap: "on",
  bracketPairColorization: { enabled: false },
  quickSuggestions: { other: true, comments: false, strings: false },
  quickSuggestionsDelay: 120,
  suggestOnTriggerCharacters: true,
  wordBasedSuggestions: "off",
  parameterHints: { enabled: false },
  // Tab accepts a suggestion while the list is open (the editor's default);
  // tabCompletion stays off, so Tab never completes a word with no list shown.
  acceptSuggestionOnEnter: "on",
  snippetSuggestions: "none",
  suggest: { showWords: false, preview: false, shareSuggestSelections: false },
  scrollbar: { verticalScrollbarSize: 10, horizontalScrollbarSize: 10 },
};

/** Per text: two-space tabs, whatever the text itself looks like. */
export const MODEL_OPTIONS: monaco.editor.ITextModelUpdateOptions = { tabSize: 2, indentSize: 2, insertSpaces: true };
