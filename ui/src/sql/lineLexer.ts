// The page's two readings of SQL text (the statement separators of
// statements.ts and the pieces of bindScanner.ts) done one line at a time:
// each line is read from the state the line before it ended in, so a text
// index re-reads only the lines an edit touched and those whose starting
// state it changed. Read line by line, the whole text gives what the
// whole-text functions give.
import { CLOSING, NAME_CHAR, NAME_START, NameRun, charAt } from "./bindScanner";

/** Where the separator reading stands at a line start: in code, a block comment or a quoted text. */
type SepState = "code" | "block" | "quote";

/**
 * Where the bind reading stands at a line start: in code, a block comment, a
 * single- or double-quoted text, an alternative quote waiting for its closing
 * (`q:` and the closing), or one whose delimiter is the line break: "nl0" on
 * the line right after it opened (that line cannot close it), "nl" later.
 */
type BindState = "code" | "block" | "'" | '"' | "nl0" | "nl" | `q:${string}`;

export type LineState = {
  sep: SepState;
  bind: BindState;
  /** The word "with" and only white space since (PL/SQL: "with" + "function"). */
  withPending: boolean;
  /** Nothing but white space since the start of the text (PL/SQL: a text opening with "begin"). */
  atStart: boolean;
};

export const TEXT_START: LineState = { sep: "code", bind: "code", withPending: false, atStart: true };

export function sameState(a: LineState, b: LineState): boolean {
  return a.sep === b.sep && a.bind === b.bind && a.withPending === b.withPending && a.atStart === b.atStart;
}

/** What one line holds: its separators' columns, its bind names in order, and PL/SQL markers. */
export type LineFacts = {
  end: LineState;
  seps: number[] | null;
  /**
   * For each stretch of the line that its separators bound (one more than
   * there are separators): whether it holds code, anything but white space
   * and comments (see holdsCode).
   */
  code: readonly boolean[];
  binds: string[] | null;
  /** How many PL/SQL markers the line completes (see isPlsql). */
  plsql: number;
};

// A line without separators is one stretch: these two spare it an array of its own.
const CODE: readonly boolean[] = [true];
const NO_CODE: readonly boolean[] = [false];
const SPACE = /\s/;

type SepFacts = { seps: number[] | null; code: readonly boolean[]; end: SepState };

/** The facts of a line whose last stretch holds code or not (`stretch`); `code` has the stretches before it. */
function sepFacts(seps: number[] | null, code: boolean[] | null, stretch: boolean, end: SepState): SepFacts {
  if (code) code.push(stretch);
  return { seps, code: code ?? (stretch ? CODE : NO_CODE), end };
}

function sepLine(line: string, state: SepState): SepFacts {
  let seps: number[] | null = null;
  let code: boolean[] | null = null;
  // Whether the stretch since the last separator holds code; a quoted text is code.
  let stretch = state === "quote";
  let i = 0;
  if (state !== "code") {
    const k = state === "block" ? line.indexOf("*/") : line.indexOf("'");
    if (k < 0) return sepFacts(seps, code, stretch, state);
    i = state === "block" ? k + 2 : k + 1;
  }
  while (i < line.length) {
    const c = line[i];
    if (c === "-" && line[i + 1] === "-") break;
    if (c === "/" && line[i + 1] === "*") {
      const k = line.indexOf("*/", i + 2);
      if (k < 0) return sepFacts(seps, code, stretch, "block");
      i = k + 2;
      continue;
    }
    if (c === "'") {
      stretch = true;
      const k = line.indexOf("'", i + 1);
      if (k < 0) return sepFacts(seps, code, stretch, "quote");
      i = k + 1;
      continue;
    }
    if (c === ";") {
      (seps ??= []).push(i);
      (code ??= []).push(stretch);
      stretch = false;
    } else if (!stretch && !SPACE.test(c)) stretch = true;
    i++;
  }
  return sepFacts(seps, code, stretch, "code");
}

/** Index after the quote that closes a text opened before `from` (a doubled one is part of it), or -1. */
function quoteClose(line: string, from: number, quote: string): number {
  for (;;) {
    const k = line.indexOf(quote, from);
    if (k < 0) return -1;
    if (line[k + 1] !== quote) return k + 1;
    from = k + 2;
  }
}

/** Where a state other than code ends on this line (the index code resumes at), and the state if it does not. */
function resume(line: string, state: BindState): { at: number } | { still: BindState } {
  switch (state) {
    case "code":
      return { at: 0 };
    case "block": {
      const k = line.indexOf("*/");
      return k < 0 ? { still: state } : { at: k + 2 };
    }
    case "'":
    case '"': {
      const k = quoteClose(line, 0, state);
      return k < 0 ? { still: state } : { at: k };
    }
    case "nl0":
      return { still: "nl" };
    case "nl":
      return line[0] === "'" ? { at: 1 } : { still: state };
    default: {
      const closing = state.slice(2);
      const k = line.indexOf(closing);
      return k < 0 ? { still: state } : { at: k + closing.length };
    }
  }
}

/**
 * An alternative quote q'…' or nq'…' whose quote is at `quote`: the index after it, or the state it leaves
 * the line in. Its delimiter may be the line break (`eol` of the text).
 */
function alternativeQuote(line: string, quote: number, eol: string): { at: number } | { still: BindState } {
  const open = charAt(line, quote + 1);
  if (open === "") return { still: eol === "\n" ? "nl0" : `q:${eol[0]}'` };
  const closing = (CLOSING[open] ?? open) + "'";
  const k = line.indexOf(closing, quote + 1 + open.length);
  return k < 0 ? { still: `q:${closing}` } : { at: k + closing.length };
}

function bindLine(line: string, state: BindState, eol: string): { binds: string[] | null; end: BindState } {
  let binds: string[] | null = null;
  const start = resume(line, state);
  if ("still" in start) return { binds, end: start.still };
  let i = start.at;
  const run = new NameRun(line);
  while (i < line.length) {
    const c = line[i];
    const next = line[i + 1];
    if (c === "-" && next === "-") break;
    if (c === "/" && next === "*") {
      const k = line.indexOf("*/", i + 2);
      if (k < 0) return { binds, end: "block" };
      i = k + 2;
      continue;
    }
    const lower = c.toLowerCase();
    if ((lower === "q" || lower === "n") && !run.goesOnAt(i)) {
      let quote = -1;
      if (lower === "n" && next === "'") {
        const k = quoteClose(line, i + 2, "'");
        if (k < 0) return { binds, end: "'" };
        i = k;
        continue;
      }
      if (lower === "q" && next === "'") quote = i + 1;
      else if (lower === "n" && next?.toLowerCase() === "q" && line[i + 2] === "'") quote = i + 2;
      if (quote >= 0) {
        const after = alternativeQuote(line, quote, eol);
        if ("still" in after) return { binds, end: after.still };
        i = after.at;
        continue;
      }
    }
    if (c === "'" || c === '"') {
      const k = quoteClose(line, i + 1, c);
      if (k < 0) return { binds, end: c };
      i = k;
      continue;
    }
    if (c === ":" && NAME_START.test(next ?? "")) {
      let end = i + 2;
      while (end < line.length && NAME_CHAR.test(line[end])) end++;
      (binds ??= []).push(line.slice(i + 1, end));
      i = end;
      continue;
    }
    i++;
  }
  return { binds, end: "code" };
}

const WITH_ROUTINE = /\bwith\s+(function|procedure)\b/i;
const ROUTINE_FIRST = /^\s*(function|procedure)\b/i;
const WITH_LAST = /\bwith\s*$/i;
const OPENS_BLOCK = /^\s*(declare|begin)\b/i;
const BLANK = /^\s*$/;

/** Reads one line from the state the line before it ended in; `eol` is the text's line break. */
export function lexLine(line: string, state: LineState, eol: string): LineFacts {
  const sep = sepLine(line, state.sep);
  const bind = bindLine(line, state.bind, eol);
  const blank = BLANK.test(line);
  let plsql = WITH_ROUTINE.test(line) ? 1 : 0;
  if (state.withPending && ROUTINE_FIRST.test(line)) plsql++;
  if (state.atStart && OPENS_BLOCK.test(line)) plsql++;
  return {
    end: {
      sep: sep.end,
      bind: bind.end,
      withPending: WITH_LAST.test(line) || (state.withPending && blank),
      atStart: state.atStart && blank,
    },
    seps: sep.seps,
    code: sep.code,
    binds: bind.binds,
    plsql,
  };
}
