// Monaco ships its SQL grammar without type declarations.
declare module "monaco-editor/languages/definitions/sql/sql.js" {
  import type { languages } from "monaco-editor/editor/editor.api.js";
  export const conf: languages.LanguageConfiguration;
  export const language: languages.IMonarchLanguage & { tokenizer: Record<string, languages.IMonarchLanguageRule[]> };
}
