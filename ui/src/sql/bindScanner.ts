// Finds the bind parameters of a text: ":name" outside comments, quoted texts
// and Oracle alternative-quoting literals (q'[...]', nq'{...}'), in order of
// first occurrence. One pass over the text.

const NAME_START = /[A-Za-z_]/;
const NAME_CHAR = /[A-Za-z0-9_]/;
// A q-quote only starts where no identifier character stands right before it.
const WORD_BEFORE = /[\p{L}\p{N}_$#]/u;
const CLOSING: Record<string, string> = { "[": "]", "{": "}", "(": ")", "<": ">" };

/** End (exclusive) of a quoted text opened at `i`; a doubled quote is part of it. */
export function quotedEnd(text: string, i: number): number {
  const quote = text[i];
  let from = i + 1;
  for (;;) {
    const k = text.indexOf(quote, from);
    if (k < 0) return text.length;
    if (text[k + 1] !== quote) return k + 1;
    from = k + 2;
  }
}

/** End (exclusive) of a q-quote literal starting at `i`, or null when none starts there. */
export function altQuoteEnd(text: string, i: number): number | null {
  if (i > 0 && WORD_BEFORE.test(text[i - 1])) return null;
  let quote = -1;
  const c = text[i]?.toLowerCase();
  if (c === "q" && text[i + 1] === "'") quote = i + 1;
  else if (c === "n" && text[i + 1]?.toLowerCase() === "q" && text[i + 2] === "'") quote = i + 2;
  if (quote < 0) return null;
  const open = text[quote + 1];
  if (open === undefined) return text.length;
  const end = text.indexOf((CLOSING[open] ?? open) + "'", quote + 2);
  return end < 0 ? text.length : end + 2;
}

/** End (exclusive) of a comment starting at `i`, or null when none starts there. */
export function commentEnd(text: string, i: number): number | null {
  const two = text.slice(i, i + 2);
  if (two === "--") {
    const end = text.indexOf("\n", i + 2);
    return end < 0 ? text.length : end;
  }
  if (two === "/*") {
    const end = text.indexOf("*/", i + 2);
    return end < 0 ? text.length : end + 2;
  }
  return null;
}

/** The distinct bind names (without the colon) in order of first occurrence. */
export function scanBindNames(text: string): string[] {
  const names: string[] = [];
  const seen = new Set<string>();
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    const skipTo = commentEnd(text, i) ?? altQuoteEnd(text, i) ?? (c === "'" || c === '"' ? quotedEnd(text, i) : null);
    if (skipTo !== null) {
      i = skipTo;
      continue;
    }
    if (c === ":" && NAME_START.test(text[i + 1] ?? "")) {
      let j = i + 2;
      while (j < text.length && NAME_CHAR.test(text[j])) j++;
      const name = text.slice(i + 1, j);
      if (!seen.has(name)) {
        seen.add(name);
        names.push(name);
      }
      i = j;
      continue;
    }
    i++;
  }
  return names;
}
