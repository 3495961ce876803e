// The page's SQL lexer: where a text's literals (plain, N'...', q'[...]',
// nq'{...}'), quoted names, comments and bind names lie, and the bind
// parameters that follows from it: ":name" outside the others, in order of
// first occurrence. One pass over the text. The back end's lexer answers the
// same (tests/fixtures/sql_lexing.json).

export const NAME_START = /[A-Za-z_]/;
export const NAME_CHAR = /[A-Za-z0-9_]/;
// A character of a name: a literal prefix (N, q, nq) only starts where no name runs on up to it.
const WORD_BEFORE = /[\p{L}\p{N}_$#]/u;
// What the database reads as a number at the start of a run of name characters: digits, an exponent with
// its digits, a BINARY_FLOAT or BINARY_DOUBLE suffix.
const NUMBER_IN_RUN = /^[0-9]+(?:[eE][0-9]+)?[fFdD]?/;
/** What closes an alternative quote opened by a bracket; any other delimiter closes itself. */
export const CLOSING: Record<string, string> = { "[": "]", "{": "}", "(": ")", "<": ">" };

export type SqlPieceKind = "literal" | "quotedName" | "lineComment" | "blockComment" | "bind";
/** One piece of a text that is not plain code, as offsets into it (end exclusive). */
export type SqlPiece = { kind: SqlPieceKind; start: number; end: number };

/** The whole character (code point) at `i`, or the empty text past the end. */
export function charAt(text: string, i: number): string {
  const code = text.codePointAt(i);
  return code === undefined ? "" : String.fromCodePoint(code);
}

/** The whole character (code point) that ends just before `i`, or the empty text at the start. */
export function charBefore(text: string, i: number): string {
  if (i <= 0) return "";
  const low = text.charCodeAt(i - 1);
  const high = i >= 2 ? text.charCodeAt(i - 2) : 0;
  const pair = low >= 0xdc00 && low <= 0xdfff && high >= 0xd800 && high <= 0xdbff;
  return text.slice(pair ? i - 2 : i - 1, i);
}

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

/**
 * Whether a name runs on up to `i`. The run of name characters before `i` is read as the database reads
 * it: numbers end where they end and a name starts after them, so a prefix right after a number
 * ("1q'[x]'") starts a literal, while one that ends a name ("xq'...'", "1eq'...'") does not.
 */
export function nameRunsOn(text: string, i: number): boolean {
  let start = i;
  for (let c = charBefore(text, start); c !== "" && WORD_BEFORE.test(c); c = charBefore(text, start)) start -= c.length;
  let run = text.slice(start, i);
  while (run !== "") {
    const number = NUMBER_IN_RUN.exec(run);
    if (number === null) return true;
    run = run.slice(number[0].length);
  }
  return false;
}

/**
 * End (exclusive) of a literal with a prefix starting at `i` — N'...', or an
 * alternative-quoting q'<d>...<d>' or nq'<d>...<d>' — or null when none starts there.
 */
export function prefixedLiteralEnd(text: string, i: number): number | null {
  const c = text[i]?.toLowerCase();
  if ((c !== "q" && c !== "n") || nameRunsOn(text, i)) return null;
  if (c === "n" && text[i + 1] === "'") return quotedEnd(text, i + 1);
  let quote = -1;
  if (c === "q" && text[i + 1] === "'") quote = i + 1;
  else if (c === "n" && text[i + 1]?.toLowerCase() === "q" && text[i + 2] === "'") quote = i + 2;
  if (quote < 0) return null;
  const open = charAt(text, quote + 1);
  if (open === "") return text.length;
  const end = text.indexOf((CLOSING[open] ?? open) + "'", quote + 1 + open.length);
  return end < 0 ? text.length : end + (CLOSING[open] ?? open).length + 1;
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

/** The piece that starts at `i`, when one other than plain code does. */
function pieceAt(text: string, i: number): SqlPiece | null {
  const c = text[i];
  const comment = commentEnd(text, i);
  if (comment !== null) return { kind: c === "-" ? "lineComment" : "blockComment", start: i, end: comment };
  const prefixed = prefixedLiteralEnd(text, i);
  if (prefixed !== null) return { kind: "literal", start: i, end: prefixed };
  if (c === "'" || c === '"') return { kind: c === "'" ? "literal" : "quotedName", start: i, end: quotedEnd(text, i) };
  if (c === ":" && NAME_START.test(text[i + 1] ?? "")) {
    let end = i + 2;
    while (end < text.length && NAME_CHAR.test(text[end])) end++;
    return { kind: "bind", start: i, end };
  }
  return null;
}

/** The pieces of a text that are not plain code, in order. */
export function scanSql(text: string): SqlPiece[] {
  const pieces: SqlPiece[] = [];
  let i = 0;
  while (i < text.length) {
    const piece = pieceAt(text, i);
    if (piece === null) {
      i++;
      continue;
    }
    pieces.push(piece);
    i = piece.end;
  }
  return pieces;
}

/** The distinct bind names (without the colon) in order of first occurrence. */
export function scanBindNames(text: string): string[] {
  const names = new Set<string>();
  for (const piece of scanSql(text)) if (piece.kind === "bind") names.add(text.slice(piece.start + 1, piece.end));
  return [...names];
}
