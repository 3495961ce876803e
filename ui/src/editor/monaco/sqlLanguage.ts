// The "sql" language: Monaco's SQL grammar with one rule in front of all the
// others, so that a bind parameter (":name") is a token of its own.
import { conf, language } from "monaco-editor/languages/definitions/sql/sql.js";
import { monaco } from "./monaco";

export const SQL = "sql";
export const BIND_TOKEN = "bind";

export function registerSqlLanguage(): void {
  monaco.languages.register({ id: SQL, extensions: [".sql"], aliases: ["SQL"] });
  monaco.languages.setLanguageConfiguration(SQL, conf);
  const root = language.tokenizer.root;
  monaco.languages.setMonarchTokensProvider(SQL, {
    ...language,
    tokenizer: { ...language.tokenizer, root: [[/:[a-zA-Z_]\w*/, BIND_TOKEN], ...root] },
  });
}
