// Monaco ships these modules without type declarations: its SQL grammar, and the pieces of its key handling used directly.
declare module "monaco-editor/languages/definitions/sql/sql.js" {
  import type { languages } from "monaco-editor/editor/editor.api.js";
  export const conf: languages.LanguageConfiguration;
  export const language: languages.IMonarchLanguage & { tokenizer: Record<string, languages.IMonarchLanguageRule[]> };
}

// Key handling, through which a late key is resolved (see lateEditorKeys).
declare module "monaco-editor/base/browser/keyboardEvent.js" {
  export class StandardKeyboardEvent {
    constructor(source: KeyboardEvent);
  }
}
declare module "monaco-editor/platform/keybinding/common/keybinding.js" {
  export const IKeybindingService: { readonly type: "IKeybindingService" };
}
declare module "monaco-editor/editor/standalone/browser/standaloneServices.js" {
  import type { StandardKeyboardEvent } from "monaco-editor/base/browser/keyboardEvent.js";
  import type { IKeybindingService } from "monaco-editor/platform/keybinding/common/keybinding.js";
  export const StandaloneServices: {
    get(id: typeof IKeybindingService): { softDispatch(e: StandardKeyboardEvent, target: HTMLElement): unknown };
  };
}
