// What the editor needs of its text on every key, kept up to date from each
// edit instead of from the whole text: the statement at the cursor (from the
// lines around it), the bind names in order of first occurrence, and whether
// the text is PL/SQL. Each line keeps what lineLexer read in it; an edit
// re-reads the lines it touched, and the lines after them only while their
// starting state changed (a quote opened or closed). What it answers is what
// statementAtCursor, scanBindNames and isPlsql answer for the whole text.
import { lexLine, sameState, TEXT_START, type LineFacts, type LineState } from "./lineLexer";

/** One edit, in the lines of the text before it (0-based, inclusive), and the text put there. */
export type LineEdit = { startLine: number; endLine: number; text: string };

/** The lines a statement's text runs over (0-based, inclusive). */
export type StatementLines = { first: number; last: number };

type Line = LineFacts & { start: LineState };
/** A place in the text: line and column (UTF-16 units), both 0-based. */
export type Pos = { line: number; col: number };
/**
 * A separator: its place, and which of its line's separators it is. Walking
 * from one to the next steps by that number, never searching the line again,
 * so a line of thousands of blank pieces costs what its length does.
 */
type Sep = Pos & { k: number };

const NON_BLANK = /\S/;

/** The index of the first column in `seps` (ascending) at or after `col`; `seps.length` when none is. */
function firstAtOrAfter(seps: readonly number[], col: number): number {
  let low = 0;
  let high = seps.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (seps[mid] < col) low = mid + 1;
    else high = mid;
  }
  return low;
}

export class SqlTextIndex {
  /** One entry per line; null while the line waits to be read again. */
  private lines: (Line | null)[] = [];
  private readonly bindCounts = new Map<string, number>();
  private plsqlMarks = 0;
  private names: string[] = [];
  private bindsTouched = false;
  /** The line `hasText` read last: walking many blank pieces of one long line reads it once, not once a piece. */
  private lastRead: { line: number; text: string } | null = null;

  /** `readLine(i)` gives line i of the current text without its line break. */
  constructor(
    lineCount: number,
    private readLine: (i: number) => string,
    private readonly eol: string,
  ) {
    this.lines = new Array<Line | null>(lineCount).fill(null);
    this.refresh(0, lineCount);
    this.takeNames();
  }

  /**
   * Takes the edits of one change of the text, each in the lines before the
   * change, in any order; `readLine` now reads the changed text. True when the
   * bind names changed.
   */
  apply(edits: readonly LineEdit[], readLine: (i: number) => string = this.readLine): boolean {
    this.readLine = readLine;
    this.lastRead = null;
    // From the end backwards, so each edit's lines are still where it says.
    const ordered = [...edits].sort((a, b) => b.startLine - a.startLine || b.endLine - a.endLine);
    let waiting = 0;
    for (const e of ordered) {
      const added = e.text.split(/\r\n|\r|\n/).length;
      for (let i = e.startLine; i <= e.endLine; i++) {
        // A line an earlier edit of the same change left waiting is replaced again.
        if (this.lines[i]) this.forget(this.lines[i]);
        else waiting--;
      }
      this.lines.splice(e.startLine, e.endLine - e.startLine + 1, ...new Array<null>(added).fill(null));
      waiting += added;
    }
    const first = ordered.length ? ordered[ordered.length - 1].startLine : this.lines.length;
    this.refresh(first, waiting);
    return this.takeNames();
  }

  bindNames(): string[] {
    return this.names;
  }

  isPlsql(): boolean {
    return this.plsqlMarks > 0;
  }

  /** The lines of the statement Run would take at the cursor (`col` counts UTF-16 units), or null for none. */
  statementAt(line: number, col: number): StatementLines | null {
    const { prev, next } = this.around(line, col);
    const own = this.piece(prev, next);
    if (own) return own;
    for (let end = prev; end; ) {
      const before = this.sepBefore(end);
      const found = this.piece(before, end);
      if (found) return found;
      end = before;
    }
    for (let start = next; start; ) {
      const after = this.sepAfter(start);
      const found = this.piece(start, after);
      if (found) return found;
      start = after;
    }
    return null;
  }

  /**
   * The stretch of text between two separators (or the text's edges) that
   * holds the cursor's piece and the nearest piece with code on either side of
   * it: read alone, it gives the statement at the cursor as the whole text
   * does, also after an edit within the cursor's piece that leaves no
   * separator, quote or comment changed. `to` may say Infinity: the line's end.
   */
  statementWindow(line: number, col: number): { from: Pos; to: Pos } {
    const { prev, next } = this.around(line, col);
    let start: Sep | null = null;
    for (let end = prev; end; end = start) {
      start = this.sepBefore(end);
      if (this.holdsCode(start, end)) break;
    }
    let stop: Sep | null = null;
    for (let begin = next; begin; begin = stop) {
      stop = this.sepAfter(begin);
      if (this.holdsCode(begin, stop)) break;
    }
    return {
      from: start ? { line: start.line, col: start.col + 1 } : { line: 0, col: 0 },
      to: stop ?? { line: this.lines.length - 1, col: Infinity },
    };
  }

  /** The separators around the cursor: it belongs to the piece ended by the first one it is not past by more than one. */
  private around(line: number, col: number): { prev: Sep | null; next: Sep | null } {
    const next = this.sepFrom({ line, col: col - 1 });
    const prev = next ? this.sepBefore(next) : this.sepBefore({ line: this.lines.length - 1, col: Infinity, k: Infinity });
    return { prev, next };
  }

  /** Reads lines from `from` on until every waiting line is read and a line starts as it did before. */
  private refresh(from: number, waiting: number): void {
    let state = from > 0 ? this.lines[from - 1]!.end : TEXT_START;
    for (let i = from; i < this.lines.length; i++) {
      const old = this.lines[i];
      if (old && waiting === 0 && sameState(old.start, state)) break;
      if (old && sameState(old.start, state)) {
        state = old.end;
        continue;
      }
      if (old) this.forget(old);
      else waiting--;
      const read: Line = { ...lexLine(this.readLine(i), state, this.eol), start: state };
      this.remember(read);
      this.lines[i] = read;
      state = read.end;
    }
  }

  private forget(line: Line | null): void {
    if (!line) return;
    this.plsqlMarks -= line.plsql;
    if (!line.binds) return;
    this.bindsTouched = true;
    for (const name of line.binds) {
      const n = this.bindCounts.get(name)! - 1;
      if (n === 0) this.bindCounts.delete(name);
      else this.bindCounts.set(name, n);
    }
  }

  private remember(line: Line): void {
    this.plsqlMarks += line.plsql;
    if (!line.binds) return;
    this.bindsTouched = true;
    for (const name of line.binds) this.bindCounts.set(name, (this.bindCounts.get(name) ?? 0) + 1);
  }

  /** Puts the names in order again when a line with names was read or dropped; true when they changed. */
  private takeNames(): boolean {
    if (!this.bindsTouched) return false;
    this.bindsTouched = false;
    const names: string[] = [];
    const seen = new Set<string>();
    for (const line of this.lines) {
      if (!line?.binds) continue;
      for (const name of line.binds) if (!seen.has(name)) seen.add(name), names.push(name);
      if (names.length === this.bindCounts.size) break;
    }
    const same = names.length === this.names.length && names.every((n, i) => n === this.names[i]);
    if (!same) this.names = names;
    return !same;
  }

  /** The first separator at or after `at`. */
  private sepFrom(at: Pos): Sep | null {
    const seps = this.lines[at.line]?.seps;
    if (seps) {
      const k = firstAtOrAfter(seps, at.col);
      if (k < seps.length) return { line: at.line, col: seps[k], k };
    }
    return this.firstSepBelow(at.line);
  }

  /** The separator after `sep`. */
  private sepAfter(sep: Sep): Sep | null {
    const seps = this.lines[sep.line]!.seps!;
    const k = sep.k + 1;
    return k < seps.length ? { line: sep.line, col: seps[k], k } : this.firstSepBelow(sep.line);
  }

  /** The separator before `sep` (`k` Infinity: before the end of its line). */
  private sepBefore(sep: Sep): Sep | null {
    const seps = this.lines[sep.line]!.seps;
    const k = Math.min(sep.k, seps?.length ?? 0) - 1;
    if (k >= 0) return { line: sep.line, col: seps![k], k };
    for (let i = sep.line - 1; i >= 0; i--) {
      const above = this.lines[i]!.seps;
      if (above) return { line: i, col: above[above.length - 1], k: above.length - 1 };
    }
    return null;
  }

  /** The first separator on a line after `line`. */
  private firstSepBelow(line: number): Sep | null {
    for (let i = Math.max(line + 1, 0); i < this.lines.length; i++)
      if (this.lines[i]!.seps) return { line: i, col: this.lines[i]!.seps![0], k: 0 };
    return null;
  }

  /** The lines of the text between two separators (either may be the text's edge), or null when it holds no code. */
  private piece(after: Sep | null, before: Sep | null): StatementLines | null {
    if (!this.holdsCode(after, before)) return null;
    const from: Pos = after ? { line: after.line, col: after.col + 1 } : { line: 0, col: 0 };
    const to: Pos = before ?? { line: this.lines.length - 1, col: Infinity };
    let first = -1;
    for (let i = from.line; i <= to.line && first < 0; i++) if (this.hasText(i, from, to)) first = i;
    if (first < 0) return null;
    let last = to.line;
    while (!this.hasText(last, from, to)) last--;
    return { first, last };
  }

  /** Whether the text between two separators (either may be the text's edge) holds code, as the lines read it. */
  private holdsCode(after: Sep | null, before: Sep | null): boolean {
    const last = before ? before.line : this.lines.length - 1;
    for (let i = after ? after.line : 0; i <= last; i++) {
      const { code } = this.lines[i]!;
      const from = after && i === after.line ? after.k + 1 : 0;
      const to = before && i === before.line ? before.k : code.length - 1;
      for (let k = from; k <= to; k++) if (code[k]) return true;
    }
    return false;
  }

  /** Whether line i has a character other than white space between `from` and `to`. */
  private hasText(i: number, from: Pos, to: Pos): boolean {
    if (this.lastRead?.line !== i) this.lastRead = { line: i, text: this.readLine(i) };
    const text = this.lastRead.text;
    const start = i === from.line ? from.col : 0;
    const end = i === to.line ? Math.min(to.col, text.length) : text.length;
    return start < end && NON_BLANK.test(text.slice(start, end));
  }
}
