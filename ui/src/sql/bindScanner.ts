// The page's SQL lexer: where a text's literals (plain, N'...', q'[...]',
// nq'{...}'), quoted names, comments and bind names lie, and the bind
// parameters that follows from it: ":name" outside the others, in order of
// first occurrence. One pass over the text. The back end's lexer answers the
// same (tests/fixtures/sql_lexing.json).

export const NAME_START = /[A-Za-z_]/;
export const NAME_CHAR = /[A-Za-z0-9_]/;
// A character of a name outside ASCII: a literal prefix (N, q, nq) only starts where no name runs on up to it.
const WORD_BEFORE = /[\p{L}\p{N}_$#]/u;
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
 * Where the reading of a run of name characters stands (see NameRun): at its start or right after a whole
 * number, in a number's digits, right after a number's "e" (a name until a digit follows), in an exponent's
 * digits, or in a name, which runs on to the end of the run.
 */
type RunState = "between" | "digits" | "exponentMark" | "exponentDigits" | "name";

function isAsciiNameChar(u: number): boolean {
  return (u >= 48 && u <= 57) || (u >= 65 && u <= 90) || (u >= 97 && u <= 122) || u === 95 || u === 36 || u === 35;
}

/**
 * Whether a name runs on up to a place, carried forward one character at a time so that asking at every
 * place costs one pass over the text. The run of name characters before it is read as the database reads
 * it: numbers (digits, an exponent with its digits, a BINARY_FLOAT or BINARY_DOUBLE suffix) end where they
 * end and a name starts after them, so a prefix right after a number ("1q'[x]'") starts a literal, while
 * one that ends a name ("xq'...'", "1eq'...'") does not.
 */
export class NameRun {
  private read = 0;
  private state: RunState = "between";

  constructor(private readonly text: string) {}

  /** Whether a name runs on up to `i`; `i` never goes back between calls. */
  goesOnAt(i: number): boolean {
    for (; this.read < i; this.read++) this.step(this.text.charCodeAt(this.read));
    return this.state === "exponentMark" || this.state === "name";
  }

  /** Reads the code unit at `read`; one outside ASCII belongs to the run when the character it ends is a letter or a number. */
  private step(u: number): void {
    if (u >= 0x80) {
      this.state = WORD_BEFORE.test(charBefore(this.text, this.read + 1)) ? "name" : "between";
      return;
    }
    if (!isAsciiNameChar(u)) {
      this.state = "between";
      return;
    }
    const digit = u >= 48 && u <= 57;
    const suffix = u === 102 || u === 70 || u === 100 || u === 68; // f F d D
    switch (this.state) {
      case "between":
        this.state = digit ? "digits" : "name";
        break;
      case "digits":
        if (digit) break;
        this.state = u === 101 || u === 69 ? "exponentMark" : suffix ? "between" : "name";
        break;
      case "exponentMark":
        this.state = digit ? "exponentDigits" : "name";
        break;
      case "exponentDigits":
        if (!digit) this.state = suffix ? "between" : "name";
        break;
      case "name":
        break;
    }
  }
}

/**
 * End (exclusive) of a literal with a prefix starting at `i` — N'...', or an
 * alternative-quoting q'<d>...<d>' or nq'<d>...<d>' — or null when none starts there. `run` has read
 * the text up to `i` or less.
 */
export function prefixedLiteralEnd(text: string, i: number, run: NameRun): number | null {
  const c = text[i]?.toLowerCase();
  if ((c !== "q" && c !== "n") || run.goesOnAt(i)) return null;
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
function pieceAt(text: string, i: number, run: NameRun): SqlPiece | null {
  const c = text[i];
  const comment = commentEnd(text, i);
  if (comment !== null) return { kind: c === "-" ? "lineComment" : "blockComment", start: i, end: comment };
  const prefixed = prefixedLiteralEnd(text, i, run);
  if (prefixed !== null) return { kind: "literal", start: i, end: prefixed };
  if (c === "'" || c === '"') return { kind: c === "'" ? "literal" : "quotedName", start: i, end: quotedEnd(text, i) };
  if (c === ":" && NAME_START.test(text[i + 1] ?? "")) {
    let end = i + 2;
    while (end < text.length && NAME_CHAR.test(text[end])) end++;
    return { kind: "bind", start: i, end };
  }
  return null;
}

/** Hands each piece of a text that is not plain code to `take`, in order, keeping none of them. */
function eachPiece(text: string, take: (piece: SqlPiece) => void): void {
  const run = new NameRun(text);
  let i = 0;
  while (i < text.length) {
    const piece = pieceAt(text, i, run);
    if (piece === null) {
      i++;
      continue;
    }
    take(piece);
    i = piece.end;
  }
}

/** The pieces of a text that are not plain code, in order. */
export function scanSql(text: string): SqlPiece[] {
  const pieces: SqlPiece[] = [];
  eachPiece(text, (piece) => pieces.push(piece));
  return pieces;
}

/** The distinct bind names (without the colon) in order of first occurrence. */
export function scanBindNames(text: string): string[] {
  const names = new Set<string>();
  eachPiece(text, (piece) => {
    if (piece.kind === "bind") names.add(text.slice(piece.start + 1, piece.end));
  });
  return [...names];
}
