import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../bridge", () => ({ invoke: async () => [] }));

const { markGoneTabFiles } = await import("./goneTabFiles");
const { tabsStore } = await import("../session/tabStore");
import type { EditorTab } from "../session/types";
import type { DirEntry } from "./entries";

// A disk of folders (a Set of names each; a trailing "/" marks a folder) that another program changes;
// a folder in `unreadable` exists but cannot be listed.
type Disk = Record<string, string[]>;

function lister(disk: Disk, unreadable: string[] = []) {
  const listed: string[] = [];
  const list = async (path: string): Promise<DirEntry[]> => {
    listed.push(path);
    if (unreadable.includes(path) || !disk[path]) throw "Permission denied (os error 13)";
    return disk[path].map((name) => ({ name: name.replace(/\/$/, ""), path: `${path === "/" ? "" : path}/${name.replace(/\/$/, "")}`, isDir: name.endsWith("/") }));
  };
  return { list, listed };
}

const bound = (id: string, filePath: string): EditorTab => ({
  id, title: filePath.split("/").pop()!, sql: `select '${id}' from dual`, dirty: false, params: [], filePath, encoding: "UTF-8", stamp: `${id}-v1`,
});

const marks = () => tabsStore.get().tabs.map((t) => [t.id, t.filePath ?? null, t.gone === true, t.dirty]);

describe("tabs of files another program removed", () => {
  beforeEach(() =>
    tabsStore.set({
      tabs: [bound("a", "/w/a.sql"), bound("b", "/w/b.sql"), bound("deep", "/w/sub/deep.sql"), bound("out", "/elsewhere/o.sql")],
      activeTabId: "a",
      untitledCounter: 1,
    }),
  );

  const ROOT = { "/": ["w/", "elsewhere/"], "/elsewhere": [] };
  it.each([
    ["a file removed from the changed folder: only its tab is marked, unbound and unsaved", { ...ROOT, "/w": ["b.sql", "sub/"], "/w/sub": ["deep.sql"] }, [], ["/w"], ["a"]],
    ["every file still there: nothing is marked", { ...ROOT, "/w": ["a.sql", "b.sql", "sub/"], "/w/sub": ["deep.sql"] }, [], ["/w"], []],
    ["a folder deleted with the file: its tab is marked", { ...ROOT, "/w": ["a.sql", "b.sql"] }, [], ["/w"], ["deep"]],
    ["a folder that cannot be listed but is there: nothing is marked", { ...ROOT, "/w": ["a.sql", "b.sql", "sub/"] }, ["/w/sub"], ["/w/sub"], []],
    ["a file turned into a folder is gone", { ...ROOT, "/w": ["a.sql/", "b.sql", "sub/"], "/w/sub": ["deep.sql"] }, [], ["/w"], ["a"]],
    ["the watched folder itself deleted: every tab under it", { "/": ["elsewhere/"], "/elsewhere": [] }, [], ["/w"], ["a", "b", "deep"]],
  ] as [string, Disk, string[], string[], string[]][])("%s", async (_name, disk, unreadable, changed, gone) => {
    await markGoneTabFiles(changed, "/w", lister(disk, unreadable).list);
    expect(marks()).toEqual([
      ["a", gone.includes("a") ? null : "/w/a.sql", gone.includes("a"), gone.includes("a")],
      ["b", gone.includes("b") ? null : "/w/b.sql", gone.includes("b"), gone.includes("b")],
      ["deep", gone.includes("deep") ? null : "/w/sub/deep.sql", gone.includes("deep"), gone.includes("deep")],
      ["out", "/elsewhere/o.sql", false, false],
    ]);
  });

  it("looks only in the folders of tabs under the changed ones, each listed once", async () => {
    const disk = lister({ ...ROOT, "/w": ["a.sql", "b.sql", "sub/"], "/w/sub": [] });
    await markGoneTabFiles(["/w/sub"], "/w", disk.list);
    expect(disk.listed).toEqual(["/w/sub"]);
    await markGoneTabFiles(["/nowhere"], "/w", disk.list);
    expect(disk.listed).toEqual(["/w/sub"]);
  });

  it("a tab saved to its file while the file was looked for keeps it", async () => {
    let saved: () => void = () => {};
    const held = new Promise<void>((r) => (saved = r));
    const disk = lister({ ...ROOT, "/w": ["b.sql", "sub/"], "/w/sub": ["deep.sql"] });
    const looking = markGoneTabFiles(["/w"], "/w", async (path) => {
      const entries = await disk.list(path);
      await held;
      return entries;
    });
    await vi.waitFor(() => expect(disk.listed).toEqual(["/w"]));
    // The save wrote the file again, in a new version, before the listing's answer came.
    tabsStore.set((s) => ({ ...s, tabs: s.tabs.map((t) => (t.id === "a" ? { ...t, stamp: "a-v2" } : t)) }));
    saved();
    await looking;
    expect(marks()[0]).toEqual(["a", "/w/a.sql", false, false]);
  });
});
