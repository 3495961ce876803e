// Paths as the explorer builds them. A root that starts with "/" is a Linux
// path: "/" alone separates, and "\" is an ordinary character of a name. Any
// other root uses "\" when it holds one, else "/".

export type Separator = "/" | "\\";

export function separatorOf(root: string): Separator {
  if (root.startsWith("/")) return "/";
  return root.includes("\\") ? "\\" : "/";
}

/** The folder and the name with one separator between them, never two. */
export function joinPath(folder: string, name: string, root: string): string {
  const sep = separatorOf(root);
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

function lastSeparator(path: string, root: string): number {
  if (root.startsWith("/")) return path.lastIndexOf("/");
  return Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
}

/**
 * The folder a path lies in: the text before its last separator. A Linux path
 * directly under "/" lies in "/"; any other path whose only separator opens it
 * is its own parent.
 */
export function parentOf(path: string, root: string): string {
  const at = lastSeparator(path, root);
  if (at > 0) return path.slice(0, at);
  if (at === 0 && root.startsWith("/") && path.length > 1) return "/";
  return path;
}

/** The last part of a path (the whole path when it has none, as "/"). */
export function baseName(path: string, root: string = path): string {
  const trimmed = path.length > 1 && path.endsWith(separatorOf(root)) ? path.slice(0, -1) : path;
  const name = trimmed.slice(lastSeparator(trimmed, root) + 1);
  return name === "" ? path : name;
}

/** The path's parts below the root, or null when it does not lie under the root. */
export function partsBelow(path: string, root: string): string[] | null {
  const sep = separatorOf(root);
  const prefix = root.endsWith(sep) ? root : root + sep;
  if (!path.startsWith(prefix) || path.length === prefix.length) return null;
  const parts = path.slice(prefix.length).split(sep);
  if (root.startsWith("/")) return parts.filter((p) => p !== "");
  return parts.flatMap((p) => p.split(/[/\\]/)).filter((p) => p !== "");
}

/** Whether `path` lies strictly inside `folder`. */
export function isInside(path: string, folder: string, root: string): boolean {
  const sep = separatorOf(root);
  const prefix = folder.endsWith(sep) ? folder : folder + sep;
  return path.startsWith(prefix) && path.length > prefix.length;
}
