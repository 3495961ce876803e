// Reformats SQL with the PL/SQL dialect of sql-formatter, and refuses any
// result that changes more than layout and letter case.
import { formatDialect, plsql } from "sql-formatter";
import type { FormatterSettings } from "./formatterSettings";

export type FormatResult = { ok: true; text: string; changed: boolean } | { ok: false; reason: string };

export const NOTHING_TO_FORMAT = "Nothing to format.";
export const PARSE_FAILED = "Couldn't parse the SQL: ";
export const WOULD_CHANGE =
  "The formatter would change the statement itself, not just its layout — left as it is.";

const essence = (sql: string) => sql.replace(/\s+/g, "").toUpperCase();

function firstLine(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return message.split(/\r?\n/)[0];
}

export function formatterOptions(s: FormatterSettings) {
  return {
    dialect: plsql,
    tabWidth: s.indent,
    useTabs: false,
    keywordCase: s.keywordCase,
    dataTypeCase: s.keywordCase,
    functionCase: s.keywordCase,
    identifierCase: "preserve" as const,
    indentStyle: s.indentStyle,
    logicalOperatorNewline: s.logicalOperatorNewline,
    expressionWidth: s.expressionWidth,
    linesBetweenQueries: s.linesBetweenQueries,
    denseOperators: false,
    newlineBeforeSemicolon: false,
    paramTypes: { named: [":" as const] },
  };
}

type Formatter = (text: string, settings: FormatterSettings) => string;
const sqlFormatter: Formatter = (text, settings) => formatDialect(text, formatterOptions(settings));

export function formatSql(input: string, settings: FormatterSettings, run: Formatter = sqlFormatter): FormatResult {
  if (input.trim() === "") return { ok: false, reason: NOTHING_TO_FORMAT };
  let output: string;
  try {
    output = run(input, settings);
  } catch (e) {
    return { ok: false, reason: PARSE_FAILED + firstLine(e) };
  }
  if (essence(output) !== essence(input)) return { ok: false, reason: WOULD_CHANGE };
  if (input.endsWith("\n") && !output.endsWith("\n")) output += "\n";
  output = input.includes("\r\n") ? output.replace(/\r?\n/g, "\r\n") : output.replace(/\r\n/g, "\n");
  return { ok: true, text: output, changed: output !== input };
}
