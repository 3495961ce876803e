// The line under the search: the error, the wait for a first answer, or what
// the last answer holds.
import type { SearchHit } from "./hitTree";

/** What search_paths answers. */
export type SearchAnswer = { hits: SearchHit[]; truncated: boolean; indexing: boolean; partial: boolean; indexed: number };

export function searchStatus(
  rootName: string,
  answer: SearchAnswer | null,
  error: string | null,
  locale?: string,
): string {
  if (error !== null) return error;
  if (!answer) return "Searching…";
  const number = (n: number) => n.toLocaleString(locale);
  const n = answer.hits.length;
  const count = `${number(n)} ${n === 1 ? "match" : "matches"}`;
  let text: string;
  if (answer.indexing) text = `Indexing ${rootName}… ${count} so far · ${number(answer.indexed)} entries read`;
  else if (n === 0) text = `No matches in ${rootName}`;
  else text = `${count} · names and paths only`;
  if (answer.truncated) text += " · best only";
  if (answer.partial) text += ` · folder too large — only the first ${number(answer.indexed)} entries are searched`;
  return text;
}
