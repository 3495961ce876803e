// Names typed into the tree's inline field: what is refused, and what of a
// name the rename field selects.

/** The trimmed name, or null when it is empty or holds a path separator. */
export function acceptedName(typed: string): string | null {
  const name = typed.trim();
  if (name === "" || name.includes("/") || name.includes("\\")) return null;
  return name;
}

/** The part before the last ".", or the whole name when no "." follows its first character. */
export function renameSelection(name: string): [start: number, end: number] {
  const dot = name.lastIndexOf(".");
  return [0, dot > 0 ? dot : name.length];
}
