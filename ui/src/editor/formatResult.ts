// The result of the editor's last formatting request, kept for the toolbar's
// note. Separate from the editor itself so the toolbar does not load it.
import type { FormatResult } from "../format/formatSql";

let lastResult: FormatResult | null = null;

export function setLastFormatResult(result: FormatResult): void {
  lastResult = result;
}

/** Takes the result of the last formatting request, if one came since the last take. */
export function takeLastFormatResult(): FormatResult | null {
  const result = lastResult;
  lastResult = null;
  return result;
}
