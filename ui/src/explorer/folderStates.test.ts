import { describe, expect, it } from "vitest";
import type { DirEntry } from "./entries";
import { folded, forgotten, listed, listingFailed, listingStarted, treeRows, unfolded, type FolderStates } from "./folderStates";

const root = "/w";
const dir = (path: string): DirEntry => ({ name: path.split("/").pop()!, path, isDir: true });
const file = (path: string): DirEntry => ({ name: path.split("/").pop()!, path, isDir: false });
const open = (states: FolderStates, path: string, entries: DirEntry[]) => listed(listingStarted(states, path, true), path, entries, root);

const allRows = (rows: ReturnType<typeof treeRows>) => Array.from({ length: rows.length }, (_, i) => rows.at(i)!);
const drawn = (states: FolderStates, creating: Parameters<typeof treeRows>[2] = null) =>
  allRows(treeRows(root, states, creating)).map((r) =>
    r.kind === "entry" ? `${r.depth}:${r.entry.name}${r.state?.expanded ? "/" : ""}` : r.kind === "create" ? `${r.depth}:[new ${r.isDir ? "folder" : "file"}]` : `${r.depth}:!${r.text}`,
  );

describe("the folder states", () => {
  let states: FolderStates = new Map();
  states = open(states, root, [dir("/w/a"), dir("/w/b"), file("/w/x.sql")]);
  states = open(states, "/w/a", [dir("/w/a/deep"), file("/w/a/y.sql")]);
  states = open(states, "/w/a/deep", [file("/w/a/deep/z.sql")]);
  states = open(states, "/w/b", []);

  it("draws unfolded folders with what they hold, depth by depth", () => {
    expect(drawn(states)).toEqual(["0:a/", "1:deep/", "2:z.sql", "1:y.sql", "0:b/", "0:x.sql"]);
  });

  it("finds a row by its index and an entry's index by its path, around and inside unfolded folders", () => {
    const rows = treeRows(root, states, { parent: "/w/a", isDir: false });
    const paths = allRows(rows).map((r) => (r.kind === "entry" ? r.entry.path : null));
    expect(paths).toEqual(["/w/a", null, "/w/a/deep", "/w/a/deep/z.sql", "/w/a/y.sql", "/w/b", "/w/x.sql"]);
    expect(rows.at(3)).toMatchObject({ kind: "entry", depth: 2, parent: "/w/a/deep" });
    for (const [at, path] of paths.entries()) if (path) expect(rows.indexOf(path)).toBe(at);
    expect([rows.at(-1), rows.at(rows.length), rows.indexOf("/w/nothing")]).toEqual([undefined, undefined, -1]);
  });

  it("a fold keeps the entries; a forgotten folder is listed afresh", () => {
    const f = folded(states, "/w/a");
    expect(drawn(f)).toEqual(["0:a", "0:b/", "0:x.sql"]);
    expect(f.get("/w/a")?.children).toHaveLength(2);
    expect(forgotten(f, "/w/a").get("/w/a")?.children).toBeNull();
  });

  it("a relisting keeps the earlier entries while it runs, and drops the states of vanished folders below", () => {
    const running = listingStarted(states, root, false);
    expect(drawn(running)).toEqual(drawn(states));
    const after = listed(running, root, [dir("/w/b"), dir("/w/ab"), file("/w/x.sql")], root);
    expect([...after.keys()].sort()).toEqual(["/w", "/w/b"]);
  });

  it("drops only what vanished: a sibling whose name begins like a vanished one stays", () => {
    let s = open(states, "/w/ab", []);
    s = listed(s, root, [dir("/w/ab"), dir("/w/b")], root);
    expect([...s.keys()].sort()).toEqual(["/w", "/w/ab", "/w/b"]);
  });

  it("a failed listing shows its error under the folder, which can be unfolded again", () => {
    const failed = listingFailed(listingStarted(folded(states, "/w/b"), "/w/b", true), "/w/b", "Permission denied");
    expect(drawn(failed).slice(-3)).toEqual(["0:b/", "1:!Permission denied", "0:x.sql"]);
    expect(failed.get("/w/b")).toMatchObject({ expanded: true, loading: false });
  });

  it("a name field shows first inside the folder it creates in, the root included", () => {
    expect(drawn(unfolded(folded(states, "/w/b"), "/w/b"), { parent: "/w/b", isDir: false }).slice(-3)).toEqual([
      "0:b/",
      "1:[new file]",
      "0:x.sql",
    ]);
    expect(drawn(states, { parent: root, isDir: true })[0]).toBe("0:[new folder]");
  });
});
