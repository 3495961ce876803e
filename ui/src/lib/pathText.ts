// Paths as the back end carries them. A byte of a name that is not UTF-8
// travels as NUL and its two upper-case hex digits ("report\xff.sql" comes as
// "report\u0000FF.sql"); no name holds a NUL, so such a path never names
// another item, and "/" stays "/", so carried paths join and split as usual.
// Send paths back exactly as they came; show them through `shownPath`, which
// puts U+FFFD in place of each such byte. A shown path is for reading only: as
// a path it would name the item that really holds U+FFFD.

const ESCAPED_BYTE = /\u0000[0-9A-F]{2}/g;

/** The path or name as shown: each escaped byte as U+FFFD. */
export function shownPath(path: string): string {
  return path.includes("\u0000") ? path.replace(ESCAPED_BYTE, "\uFFFD") : path;
}
