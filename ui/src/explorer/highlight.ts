// The parts of a matched name to highlight: every occurrence of every query
// word, in any letter case, with overlapping and touching ones merged.

export type Range = [start: number, end: number];

/** The query's words: cut at white space, lower case. */
export function queryWords(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter(Boolean);
}

// The lower-case form of `text` with, for each of its code units, the offset in
// `text` it came from (lower-casing may change a character's length).
function lowerWithOffsets(text: string): { lower: string; from: number[] } {
  let lower = "";
  const from: number[] = [];
  let at = 0;
  for (const ch of text) {
    const l = ch.toLowerCase();
    lower += l;
    for (let i = 0; i < l.length; i++) from.push(at);
    at += ch.length;
  }
  from.push(at);
  return { lower, from };
}

export function highlightRanges(name: string, query: string): Range[] {
  const { lower, from } = lowerWithOffsets(name);
  const found: Range[] = [];
  for (const word of queryWords(query)) {
    for (let i = lower.indexOf(word); i !== -1; i = lower.indexOf(word, i + 1)) {
      const end = i + word.length;
      // An end inside a character's lower-case form takes in the whole character.
      let stop = from[end];
      if (end < lower.length && from[end - 1] === from[end]) stop = from[end] + (name.codePointAt(from[end])! > 0xffff ? 2 : 1);
      found.push([from[i], stop]);
    }
  }
  found.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const merged: Range[] = [];
  for (const r of found) {
    const last = merged[merged.length - 1];
    if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
    else merged.push([r[0], r[1]]);
  }
  return merged;
}
