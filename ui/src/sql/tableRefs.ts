// The tables a statement reads and the aliases it gives them, where a table
// name may be typed, and the alias the editor proposes for a new table.

const IDENT = "[A-Za-z_][A-Za-z0-9_$#]*";

/** Words that are never an alias and end a FROM list. */
const STOP_WORDS = new Set(
  ("ON WHERE JOIN INNER LEFT RIGHT FULL CROSS NATURAL OUTER GROUP ORDER UNION MINUS INTERSECT SELECT SET HAVING " +
    "FETCH OFFSET LIMIT USING START CONNECT WITH AND OR PIVOT UNPIVOT MODEL FOR PARTITION SAMPLE VERSIONS AS").split(" "),
);

/** Short words that a generated alias must not be, since they read as SQL. */
const RESERVED_SHORT_WORDS = new Set(
  ("as on or in is by if to of at do go no and not all any for end set add asc day key max min row sum avg from join " +
    "left into like null over with when then else case desc drop some user date int char size mode lock exists select " +
    "where group order having union minus level rownum sysdate table view index start connect prior values insert " +
    "update delete merge using").split(" "),
);

/** Words that may follow a freshly inserted table without being taken for its alias. */
const CLAUSE_WORDS_AFTER_TABLE = new Set(
  ("on where join inner left right full cross natural group order union minus intersect having fetch offset start " +
    "connect with and or for using pivot unpivot model sample").split(" "),
);

/** Upper-case alias or table name → upper-case table name, in the order read. */
export type AliasMap = Map<string, string>;

const LIST_START = /(?<![A-Za-z0-9_$#])(from|join)(?=\s)/gi;
const TABLE_REF = new RegExp(`\\s*(?:${IDENT}\\.)?(${IDENT})`, "y");
const ALIAS = new RegExp(`\\s+(?:as\\s+)?(${IDENT})`, "iy");
const LIST_COMMA = /\s*,/y;

function readAt(pattern: RegExp, text: string, at: number): RegExpExecArray | null {
  pattern.lastIndex = at;
  return pattern.exec(text);
}

/** The tables of every FROM and JOIN list of a statement, each under its own name and its alias. */
export function aliasMap(statement: string): AliasMap {
  const map: AliasMap = new Map();
  for (const start of statement.matchAll(LIST_START)) {
    let at = start.index + start[0].length;
    for (;;) {
      const ref = readAt(TABLE_REF, statement, at);
      if (!ref) break;
      const table = ref[1].toUpperCase();
      if (STOP_WORDS.has(table)) break;
      map.set(table, table);
      at = ref.index + ref[0].length;
      const alias = readAt(ALIAS, statement, at);
      // An alias that is a clause word (WHERE, JOIN…) is left where it stands.
      if (alias && !STOP_WORDS.has(alias[1].toUpperCase())) {
        map.set(alias[1].toUpperCase(), table);
        at = alias.index + alias[0].length;
      }
      const comma = readAt(LIST_COMMA, statement, at);
      if (!comma) break;
      at = comma.index + comma[0].length;
    }
  }
  return map;
}

/** The distinct tables of a map, in the order they were read. */
export function tablesInScope(map: AliasMap): string[] {
  return [...new Set(map.values())];
}

const ENDS_WITH_FROM_OR_JOIN = /(?<![A-Za-z0-9_$#])(from|join)$/i;
const CLAUSE_WORD = /(?<![A-Za-z0-9_$#])(select|from|where|group\s+by|order\s+by|having|on|set|into|values|union|minus|intersect)(?![A-Za-z0-9_$#])/gi;
const TABLE_LIST = new RegExp(`^\\s*(?:${IDENT}(?:\\.${IDENT})?(?:\\s+(?:as\\s+)?${IDENT})?\\s*,\\s*)+$`, "i");

/**
 * Whether a table name typed here would be a table of a FROM list: the text
 * before the word being typed ends with FROM or JOIN, or with a comma that
 * continues a list of tables after the statement's last clause word FROM.
 */
export function isTablePosition(beforeWord: string): boolean {
  const text = beforeWord.trimEnd();
  if (ENDS_WITH_FROM_OR_JOIN.test(text)) return true;
  if (!text.endsWith(",")) return false;
  const last = [...text.matchAll(CLAUSE_WORD)].at(-1);
  if (!last || last[1].toLowerCase() !== "from") return false;
  return TABLE_LIST.test(text.slice(last.index + last[0].length));
}

/** Whether the rest of the line leaves room for an alias: no name follows, or a clause word does. */
export function restAllowsAlias(restOfLine: string): boolean {
  const next = new RegExp(`^\\s*(${IDENT})`).exec(restOfLine);
  return !next || CLAUSE_WORDS_AFTER_TABLE.has(next[1].toLowerCase());
}

/**
 * The alias proposed for a table: the initials of its name's parts (AP_INVOICES_ALL
 * gives aia), else its first two characters, else "t"; with a number appended
 * while it is a reserved short word or an alias the statement already has.
 */
export function generatedAlias(table: string, map: AliasMap): string {
  const initials = table
    .split(/[^\p{L}\p{N}]+/u)
    .filter(Boolean)
    .map((part) => part[0])
    .join("")
    .toLowerCase();
  const base = initials || table.slice(0, 2).toLowerCase() || "t";
  const keys = new Set([...map.keys()].map((k) => k.toLowerCase()));
  const taken = (alias: string) => keys.has(alias);
  if (!RESERVED_SHORT_WORDS.has(base) && !taken(base)) return base;
  let n = 1;
  while (taken(`${base}${n}`)) n++;
  return `${base}${n}`;
}
