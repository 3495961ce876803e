// The page's scanners of SQL text on one statement made of a single word of "nq" repeated, against one of
// ordinary SQL of the same size, at 64 KiB, 256 KiB, 1 MiB and 2 MiB (the statements of
// bench/sql_scan_bench.cpp): the bind scanner over the whole text (scanBindNames), and the editor's text
// index read from the text's lines (SqlTextIndex, through the line lexer). Prints the time per statement
// of each and the word's over the ordinary statement's at each size (goal: at most 2x; ordinary SQL has far
// more pieces to make), and the time per MiB at each size over the time per MiB at 64 KiB (goal: at most 2x). Times are the process's CPU time, median of 5 rounds.
// Then the statement finders (the editor's text index and the whole-text one Run uses) on one line of many
// empty pieces between two statements ("; " and ";/*c*/" repeated), at 256 KiB and 1 MiB: the time per MiB
// at 1 MiB over that at 256 KiB (goal: at most 2x; a finder that searches the line anew for each piece
// takes 4x). Smaller texts fit the script engine's young heap, which makes their time per MiB no measure.
// Run with node from the repository root, after scripts/deps; exits with 1 when a goal is missed.
import { createRequire } from "node:module";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const esbuild = require("esbuild");

/** The page's modules as the page has them, bundled from their sources. */
async function pageModule(path) {
  const built = esbuild.buildSync({ entryPoints: [path], bundle: true, format: "esm", write: false, target: "es2022" });
  return import(`data:text/javascript;base64,${Buffer.from(built.outputFiles[0].contents).toString("base64")}`);
}

const { scanBindNames } = await pageModule("ui/src/sql/bindScanner.ts");
const { SqlTextIndex } = await pageModule("ui/src/sql/textIndex.ts");
const { statementAtCursor } = await pageModule("ui/src/sql/statements.ts");

const KIB = 1024;
const SIZES = [64 * KIB, 256 * KIB, 1024 * KIB, 2048 * KIB];
const ROUND_BYTES = 4096 * KIB;
const ROUNDS = 5;

function oneWord(size) {
  const head = "select ";
  const tail = " from dual";
  return head + "nq".repeat(size).slice(0, size - head.length - tail.length) + tail;
}

function ordinary(size) {
  let sql =
    "select t.name, t.quantity, n.note_text, to_char(t.created_on, 'YYYY-MM-DD') as created\n" +
    "  from order_lines t\n" +
    "  join notes n on n.line_id = t.line_id -- the line's notes\n" +
    " where t.status = 'OPEN' and t.quantity > 10\n";
  const tail = " order by 1";
  const parts = [sql];
  let length = sql.length;
  for (let k = 0; ; k++) {
    const condition = `   or (t.segment_${k % 97} = q'[it's]' and n.kind in (N'quote', 'name', 2.5e3) /* unquoted */ and t.org_id = :org)\n`;
    if (length + condition.length + tail.length > size) break;
    parts.push(condition);
    length += condition.length;
  }
  sql = parts.join("");
  return sql + " ".repeat(size - tail.length - sql.length) + tail;
}

const SCANNERS = {
  "bind scanner": (sql) => scanBindNames(sql),
  "text index": (sql) => {
    const lines = sql.split("\n");
    return new SqlTextIndex(lines.length, (i) => lines[i], "\n").bindNames();
  },
};

function cpuSeconds() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1e6;
}

function timed(scan, sql, times) {
  const start = cpuSeconds();
  for (let i = 0; i < times; i++) scan(sql);
  return (cpuSeconds() - start) / times;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

let missed = false;
const goal = (met) => {
  if (!met) missed = true;
  return met ? "met" : "NOT MET";
};

for (const [name, scan] of Object.entries(SCANNERS)) {
  console.log(`the page's ${name} on a word of nq and on ordinary SQL of the same size (CPU time, median of ${ROUNDS})`);
  let firstPerMib = null;
  for (const size of SIZES) {
    const word = oneWord(size);
    const plain = ordinary(size);
    // Each size in its own steady state, warmed up first.
    const times = Math.max(1, Math.floor(ROUND_BYTES / size));
    scan(word), scan(plain);
    const wordTimes = [];
    const plainTimes = [];
    for (let round = 0; round < ROUNDS; round++) {
      wordTimes.push(timed(scan, word, times));
      plainTimes.push(timed(scan, plain, times));
    }
    const w = median(wordTimes);
    const p = median(plainTimes);
    const mib = size / (1024 * KIB);
    firstPerMib ??= { w: w / mib, p: p / mib };
    const wordOverOrdinary = w / p;
    const wordGrowth = w / mib / firstPerMib.w;
    const plainGrowth = p / mib / firstPerMib.p;
    console.log(
      `${String(size / KIB).padStart(5)} KiB: word ${(w * 1e3).toFixed(2).padStart(8)} ms, ordinary ${(p * 1e3).toFixed(2).padStart(8)} ms, ` +
        `word over ordinary ${wordOverOrdinary.toFixed(2)}x (goal <= 2x) ${goal(wordOverOrdinary <= 2)}; time per MiB over 64 KiB's: word ${wordGrowth.toFixed(2)}x, ` +
        `ordinary ${plainGrowth.toFixed(2)}x (goal <= 2x) ${goal(wordGrowth <= 2 && plainGrowth <= 2)}`,
    );
  }
}
/** One line: a statement, `unit` repeated to `size`, a statement; the cursor in the middle. */
function emptyPieces(unit, size) {
  const head = "select 1 from dual;";
  const tail = "select 2 from dual";
  return head + unit.repeat(Math.ceil(size / unit.length)).slice(0, size - head.length - tail.length) + tail;
}

const FINDERS = {
  // Built once per text: what is timed is finding the statement, as on each move of the caret.
  "text index": (text) => {
    const index = new SqlTextIndex(1, () => text, "\n");
    return () => {
      index.statementAt(0, text.length >> 1);
      index.statementWindow(0, text.length >> 1);
    };
  },
  "whole text": (text) => () => statementAtCursor(text, text.length >> 1),
};
const FINDER_SIZES = [256 * KIB, 1024 * KIB];

/** The CPU time of one call, over as many calls as fill a fifth of a second: one find may take a few ms. */
function timedForAWhile(run) {
  const start = cpuSeconds();
  let calls = 0;
  do run(), calls++;
  while (cpuSeconds() - start < 0.2);
  return (cpuSeconds() - start) / calls;
}

for (const [name, finder] of Object.entries(FINDERS)) {
  for (const unit of ["; ", ";/*c*/"]) {
    console.log(`the page's statement finder (${name}) on one line of ${JSON.stringify(unit)} repeated (CPU time, median of ${ROUNDS})`);
    let firstPerMib = null;
    for (const size of FINDER_SIZES) {
      const find = finder(emptyPieces(unit, size));
      find();
      const rounds = [];
      for (let round = 0; round < ROUNDS; round++) rounds.push(timedForAWhile(find));
      const t = median(rounds);
      const perMib = t / (size / (1024 * KIB));
      firstPerMib ??= perMib;
      const growth = perMib / firstPerMib;
      console.log(
        `${String(size / KIB).padStart(5)} KiB: ${(t * 1e3).toFixed(2).padStart(8)} ms; time per MiB over ${FINDER_SIZES[0] / KIB} KiB's ${growth.toFixed(2)}x (goal <= 2x) ${goal(growth <= 2)}`,
      );
    }
  }
}
process.exit(missed ? 1 : 0);
