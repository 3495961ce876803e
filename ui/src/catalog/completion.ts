// What the editor proposes at the cursor: the columns of the tables the
// statement reads (or of one table after "ref."), tables from the catalog
// (with an alias where a new table goes), and SQL words.
import type { ColumnInfo, TableMeta } from "../bridge";
import { statementAtCursor } from "../sql/statements";
import { aliasMap, generatedAlias, isTablePosition, restAllowsAlias, tablesInScope } from "../sql/tableRefs";

export const SQL_WORDS = [
  "SELECT", "FROM", "WHERE", "JOIN", "INNER JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL OUTER JOIN", "CROSS JOIN", "ON", "AND",
  "OR", "NOT", "IN", "EXISTS", "IS NULL", "IS NOT NULL", "LIKE", "BETWEEN", "GROUP BY", "ORDER BY", "HAVING", "DISTINCT",
  "UNION", "UNION ALL", "MINUS", "INTERSECT", "AS", "CASE", "WHEN", "THEN", "ELSE", "END", "WITH", "FETCH FIRST",
  "ROWS ONLY", "OFFSET", "ASC", "DESC", "NULLS FIRST", "NULLS LAST", "COUNT", "SUM", "MIN", "MAX", "AVG", "NVL",
  "COALESCE", "DECODE", "TO_CHAR", "TO_DATE", "TO_NUMBER", "TRUNC", "SYSDATE", "ROWNUM", "LISTAGG", "ROW_NUMBER", "OVER",
  "PARTITION BY", "CONNECT BY", "START WITH", "LEVEL", "DUAL",
];

/** Columns of at most this many tables in scope are proposed. */
export const MAX_TABLES_IN_SCOPE = 8;
export const TABLE_SEARCH_LIMIT = 40;
const SEP = "  ·  ";

export type Suggestion = {
  kind: "column" | "table" | "keyword";
  label: string;
  detail?: string;
  /** Plain text, never markup: it comes from the remote catalog. */
  documentation?: string;
  insertText: string;
  /** The insert text is a snippet (a table with its alias as a placeholder). */
  snippet: boolean;
  sortText: string;
};

/** Where the cursor is: the whole text, its offset, and its line split at the cursor. */
export type CursorText = { text: string; offset: number; lineBefore: string; lineAfter: string };

export type CompletionSources = {
  /** The connection whose catalog is asked; none: no catalog applies. */
  connectionId: string | null;
  autoAlias: boolean;
  columns: (connectionId: string, table: string) => Promise<ColumnInfo[]>;
  tables: (connectionId: string, prefix: string, limit: number) => Promise<TableMeta[]>;
};

/** The word being typed (the part before the cursor) and what is proposed for it. */
export type Completion = { word: string; suggestions: Suggestion[] };

const WORD_BEFORE = /[A-Za-z0-9_$#]*$/;
const COLUMN_REQUEST = /(?<![A-Za-z0-9_$#])([A-Za-z_][A-Za-z0-9_$#]*)\.[A-Za-z0-9_$#]*$/;

/** Snippet syntax reads "$", "}" and "\" itself. */
const snippetText = (s: string) => s.replace(/[\\$}]/g, "\\$&");

function columnSuggestion(column: ColumnInfo, table: string): Suggestion {
  return {
    kind: "column",
    label: column.name,
    detail: `${column.dataType}${SEP}${table}`,
    documentation: column.description || undefined,
    insertText: column.name,
    snippet: false,
    sortText: `0${String(column.sequence).padStart(4, "0")}`,
  };
}

function tableSuggestion(table: TableMeta, alias: string | null): Suggestion {
  return {
    kind: "table",
    label: table.name,
    detail: alias ? `${table.application}${SEP}as ${alias}` : table.application,
    documentation: table.description || undefined,
    insertText: alias ? `${snippetText(table.name)} \${1:${snippetText(alias)}}` : table.name,
    snippet: alias !== null,
    sortText: `1${table.name}`,
  };
}

const wordSuggestion = (word: string): Suggestion => ({ kind: "keyword", label: word, insertText: word, snippet: false, sortText: `2${word}` });

async function columnsOfTables(sources: CompletionSources, id: string, tables: string[], word: string): Promise<Suggestion[]> {
  const lists = await Promise.all(tables.map((t) => sources.columns(id, t)));
  const upper = word.toUpperCase();
  return lists.flatMap((list, i) =>
    list.filter((c) => c.name.toUpperCase().includes(upper)).map((c) => columnSuggestion(c, tables[i])),
  );
}

async function catalogTables(sources: CompletionSources, id: string, word: string, aliasFor: ((name: string) => string) | null) {
  const tables = await sources.tables(id, word, TABLE_SEARCH_LIMIT);
  return tables.map((t) => tableSuggestion(t, aliasFor ? aliasFor(t.name) : null));
}

/**
 * The word being typed is no table yet: the statement is read without it, so
 * a half-typed name neither takes an alias away nor asks for columns.
 */
function statementWithoutWord(at: CursorText, wordStart: number) {
  const text = at.text.slice(0, wordStart) + at.text.slice(at.offset);
  const statement = statementAtCursor(text, wordStart);
  return { map: aliasMap(statement.text), beforeWord: text.slice(statement.start, wordStart) };
}

export async function complete(at: CursorText, sources: CompletionSources): Promise<Completion> {
  const word = WORD_BEFORE.exec(at.lineBefore)![0];
  const { map, beforeWord } = statementWithoutWord(at, at.offset - word.length);
  const id = sources.connectionId;

  const columnRequest = COLUMN_REQUEST.exec(at.lineBefore);
  if (columnRequest) {
    if (!id) return { word, suggestions: [] };
    const ref = columnRequest[1].toUpperCase();
    const table = map.get(ref) ?? ref;
    const columns = await sources.columns(id, table);
    return { word, suggestions: columns.map((c) => columnSuggestion(c, table)) };
  }

  const withAlias = sources.autoAlias && isTablePosition(beforeWord) && restAllowsAlias(at.lineAfter);
  const aliasFor = withAlias ? (name: string) => generatedAlias(name, map) : null;
  // The column lists and the table search go out together.
  const [columns, tables] = await Promise.all([
    id ? columnsOfTables(sources, id, tablesInScope(map).slice(0, MAX_TABLES_IN_SCOPE), word) : [],
    id && word ? catalogTables(sources, id, word, aliasFor) : [],
  ]);
  const upper = word.toUpperCase();
  const words = SQL_WORDS.filter((w) => w.startsWith(upper)).map(wordSuggestion);
  return { word, suggestions: [...columns, ...tables, ...words] };
}
