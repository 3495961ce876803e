// What Run executes: the selection, the whole text of a PL/SQL script, or the
// statement at the cursor between ";" separators.
import { commentEnd } from "./bindScanner";

/** One statement piece: its trimmed text and where that text lies in the whole. */
export type Piece = { text: string; start: number; end: number };

export type RunTarget = { text: string; selection: string | null; cursorOffset: number };
export type RunScope = "selection" | "whole" | "statement";

/**
 * Positions of the ";" that separate statements: outside single-quoted texts
 * and comments. Double quotes and q-quotes are deliberately not special here.
 */
export function separatorPositions(text: string): number[] {
  const seps: number[] = [];
  let i = 0;
  while (i < text.length) {
    const skip = commentEnd(text, i);
    if (skip !== null) {
      i = skip;
      continue;
    }
    const c = text[i];
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) break;
      // "''" inside a text continues it: the scan simply resumes after the pair.
      i = end + 1;
      continue;
    }
    if (c === ";") seps.push(i);
    i++;
  }
  return seps;
}

function trimmedPiece(text: string, from: number, to: number): Piece {
  let start = from;
  let end = to;
  while (start < end && /\s/.test(text[start])) start++;
  while (end > start && /\s/.test(text[end - 1])) end--;
  return { text: text.slice(start, end), start, end };
}

/** The pieces between separators: before the first, between two, after the last. */
export function splitStatements(text: string): Piece[] {
  const pieces: Piece[] = [];
  let from = 0;
  for (const sep of separatorPositions(text)) {
    pieces.push(trimmedPiece(text, from, sep));
    from = sep + 1;
  }
  pieces.push(trimmedPiece(text, from, text.length));
  return pieces;
}

/**
 * Whether a text holds anything but white space and comments: a piece of
 * comments alone is no statement. The first character outside comments
 * decides, so a quote (code) is met before any "--" inside it.
 */
export function holdsCode(text: string): boolean {
  for (let i = 0; i < text.length; ) {
    const skip = commentEnd(text, i);
    if (skip !== null) i = skip;
    else if (/\s/.test(text[i])) i++;
    else return true;
  }
  return false;
}

/** The statement the cursor is in; an empty piece gives way to its nearest non-empty neighbour, before first. */
export function statementAtCursor(text: string, cursorOffset: number): Piece {
  const cursor = Math.max(0, Math.min(cursorOffset, text.length));
  const seps = separatorPositions(text);
  const pieces = splitStatements(text);
  let at = seps.findIndex((sep) => cursor <= sep + 1);
  if (at < 0) at = pieces.length - 1;
  if (holdsCode(pieces[at].text)) return pieces[at];
  for (let k = at - 1; k >= 0; k--) if (holdsCode(pieces[k].text)) return pieces[k];
  for (let k = at + 1; k < pieces.length; k++) if (holdsCode(pieces[k].text)) return pieces[k];
  return pieces[at];
}

/** A WITH FUNCTION/PROCEDURE anywhere, or a text opening with DECLARE or BEGIN. */
export function isPlsql(text: string): boolean {
  return /\bwith\s+(function|procedure)\b/i.test(text) || /^\s*(declare|begin)\b/i.test(text);
}

/** Trimmed, with one final ";" removed. */
export function cleanStatement(sql: string): string {
  const trimmed = sql.trim();
  return trimmed.endsWith(";") ? trimmed.slice(0, -1).trim() : trimmed;
}

/** What Run sends; "" (nothing to run) when the text chosen holds comments alone. */
export function resolveRun(target: RunTarget, plsqlMode: boolean): { sql: string; scope: RunScope } {
  const run = chosenRun(target, plsqlMode);
  return holdsCode(run.sql) ? run : { ...run, sql: "" };
}

function chosenRun(target: RunTarget, plsqlMode: boolean): { sql: string; scope: RunScope } {
  if (target.selection !== null && target.selection.trim() !== "") {
    return { sql: cleanStatement(target.selection), scope: "selection" };
  }
  if (plsqlMode || isPlsql(target.text)) return { sql: cleanStatement(target.text), scope: "whole" };
  return { sql: cleanStatement(statementAtCursor(target.text, target.cursorOffset).text), scope: "statement" };
}
