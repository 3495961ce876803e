// The hit tree: search hits laid out under the folders that lead to them.
// Folder rows added to reach a hit are dim; the hits themselves are matches.
import { shownPath } from "../lib/pathText";
import { joinPath, partsBelow } from "./paths";

export type SearchHit = { name: string; path: string; isDir: boolean };

export type HitRow = { path: string; name: string; isDir: boolean; depth: number; matched: boolean };

type Node = { path: string; name: string; isDir: boolean; matched: boolean; children: Map<string, Node> };

/** Folders first, then names by their lower-case form. */
export function byTreeOrder(a: { name: string; isDir: boolean }, b: { name: string; isDir: boolean }): number {
  if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
  const x = a.name.toLowerCase();
  const y = b.name.toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

/** The rows of the hit tree, top to bottom. Hits outside the root are left out. */
export function hitRows(root: string, hits: SearchHit[]): HitRow[] {
  const top: Node = { path: root, name: "", isDir: true, matched: false, children: new Map() };
  for (const hit of hits) {
    const parts = partsBelow(hit.path, root);
    if (!parts) continue;
    let node = top;
    parts.forEach((part, i) => {
      const last = i === parts.length - 1;
      let child = node.children.get(part);
      if (!child) {
        child = { path: joinPath(node.path, part, root), name: shownPath(part), isDir: !last || hit.isDir, matched: false, children: new Map() };
        node.children.set(part, child);
      }
      if (last) {
        child.matched = true;
        child.path = hit.path;
      } else child.isDir = true;
      node = child;
    });
  }
  const rows: HitRow[] = [];
  const walk = (node: Node, depth: number) => {
    for (const child of [...node.children.values()].sort(byTreeOrder)) {
      rows.push({ path: child.path, name: child.name, isDir: child.isDir, depth, matched: child.matched });
      walk(child, depth + 1);
    }
  };
  walk(top, 0);
  return rows;
}
