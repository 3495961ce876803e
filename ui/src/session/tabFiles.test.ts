import { beforeEach, describe, expect, it, vi } from "vitest";

// A scripted disk behind read_text_file and write_text_file, as the back end
// keeps it: each file has a stamp that changes with every write, and a write
// with `expected` leaves a file of another version alone.
type Disk = Map<string, { text: string; stamp: string }>;
const disk: Disk = new Map();
let versions = 0;
const writes: { path: string; expected: string | null }[] = [];
const questions: { message: string; okLabel?: string }[] = [];
let answer = false;
let savePath: string | null = null;

function put(path: string, text: string): string {
  const stamp = `v${++versions}`;
  disk.set(path, { text, stamp });
  return stamp;
}

vi.mock("../bridge", () => ({
  errorText: (e: unknown) => String(e),
  invoke: async (cmd: string, args: Record<string, string | null>) => {
    const path = args.path as string;
    if (cmd === "read_text_file") {
      const file = disk.get(path);
      if (!file) throw "No such file or directory (os error 2)";
      return { text: file.text, encoding: "UTF-8", stamp: file.stamp };
    }
    if (cmd === "write_text_file") {
      writes.push({ path, expected: args.expected });
      const now = disk.get(path)?.stamp ?? "none";
      if (args.expected !== null && args.expected !== now) {
        const found = disk.get(path);
        throw found ? { kind: "changed", exists: true, size: found.text.length } : { kind: "changed", exists: false };
      }
      return put(path, args.contents as string);
    }
    throw `unexpected ${cmd}`;
  },
  dialog: {
    confirm: async (q: { message: string; okLabel?: string }) => (questions.push(q), answer),
    pickSaveFile: async () => savePath,
  },
}));
vi.mock("../lib/toasts", () => ({ notify: () => {} }));

const { openFile, saveTab, sizeText } = await import("./tabFiles");
const { answerClose, requestClose } = await import("./closeTabs");
const { noteTypedText, moveTabFiles, restoreTabs, syncTypedText, tabsStore, unbindTabFiles } = await import("./tabStore");

const tab = () => tabsStore.get().tabs[0];

/** Opens /q/a.sql in a tab and types into it. */
async function openAndEdit() {
  put("/q/a.sql", "select 1");
  await openFile({ name: "a.sql", path: "/q/a.sql", isDir: false });
  noteTypedText(tab().id, () => "select 2");
}

beforeEach(() => {
  disk.clear();
  versions = 0;
  writes.length = 0;
  questions.length = 0;
  savePath = null;
  tabsStore.set({ tabs: [], activeTabId: null, untitledCounter: 1 });
});

describe("saving a tab bound to a file", () => {
  const CHANGED = { message: `"a.sql" was changed on disk since this tab read it. Overwrite it with the tab's text?`, okLabel: "Overwrite" };
  const GONE = { message: `"a.sql" is no longer on disk. Save the tab's text there again?`, okLabel: "Save" };
  const cases: { name: string; meanwhile: () => void; answer: boolean; asked: object[]; left: string | undefined; dirty: boolean }[] = [
    { name: "nothing happened: written at once", meanwhile: () => {}, answer: false, asked: [], left: "select 2", dirty: false },
    { name: "changed by another program, Cancel: its text stays", meanwhile: () => put("/q/a.sql", "theirs"), answer: false, asked: [CHANGED], left: "theirs", dirty: true },
    { name: "changed by another program, Overwrite", meanwhile: () => put("/q/a.sql", "theirs"), answer: true, asked: [CHANGED], left: "select 2", dirty: false },
    { name: "deleted by another program, Cancel: not brought back", meanwhile: () => disk.delete("/q/a.sql"), answer: false, asked: [GONE], left: undefined, dirty: true },
    { name: "deleted by another program, Save", meanwhile: () => disk.delete("/q/a.sql"), answer: true, asked: [GONE], left: "select 2", dirty: false },
  ];
  it.each(cases)("$name", async (c) => {
    await openAndEdit();
    c.meanwhile();
    answer = c.answer;
    await saveTab(tab().id);
    expect(questions).toEqual(c.asked);
    expect(disk.get("/q/a.sql")?.text).toBe(c.left);
    expect(tab().dirty).toBe(c.dirty);
  });

  it("checks each save against the version the tab wrote last", async () => {
    await openAndEdit();
    await saveTab(tab().id);
    noteTypedText(tab().id, () => "select 3");
    await saveTab(tab().id);
    expect(writes.map((w) => w.expected)).toEqual(["v1", "v2"]);
    expect(questions).toEqual([]);
    expect(disk.get("/q/a.sql")?.text).toBe("select 3");
  });
});

describe("tabs follow what the explorer does to their files", () => {
  const at = (path: string, sql = "") => ({ id: path, title: path.split("/").pop()!, sql, dirty: false, filePath: path, encoding: "UTF-8", stamp: "v0", params: [] });
  const untitled = { id: "new", title: "untitled-1.sql", sql: "", dirty: false, params: [] };
  // Side by side: a name that only starts like the folder's must not follow it.
  const before = () => [at("/r/a.sql"), at("/r/dir/b.sql"), at("/r/dir/sub/c.sql"), at("/r/dirx.sql"), at("/r/dir2/d.sql"), untitled];
  const cases: { name: string; act: () => void; after: (string | null)[]; titles: string[]; dirty: boolean[] }[] = [
    {
      name: "a file renamed",
      act: () => moveTabFiles("/r/a.sql", "/r/z.sql", "/r"),
      after: ["/r/z.sql", "/r/dir/b.sql", "/r/dir/sub/c.sql", "/r/dirx.sql", "/r/dir2/d.sql", null],
      titles: ["z.sql", "b.sql", "c.sql", "dirx.sql", "d.sql", "untitled-1.sql"],
      dirty: [false, false, false, false, false, false],
    },
    {
      name: "a folder renamed",
      act: () => moveTabFiles("/r/dir", "/r/moved", "/r"),
      after: ["/r/a.sql", "/r/moved/b.sql", "/r/moved/sub/c.sql", "/r/dirx.sql", "/r/dir2/d.sql", null],
      titles: ["a.sql", "b.sql", "c.sql", "dirx.sql", "d.sql", "untitled-1.sql"],
      dirty: [false, false, false, false, false, false],
    },
    {
      name: "a file deleted",
      act: () => unbindTabFiles("/r/a.sql", "/r"),
      after: [null, "/r/dir/b.sql", "/r/dir/sub/c.sql", "/r/dirx.sql", "/r/dir2/d.sql", null],
      titles: ["a.sql", "b.sql", "c.sql", "dirx.sql", "d.sql", "untitled-1.sql"],
      dirty: [true, false, false, false, false, false],
    },
    {
      name: "a folder deleted",
      act: () => unbindTabFiles("/r/dir", "/r"),
      after: ["/r/a.sql", null, null, "/r/dirx.sql", "/r/dir2/d.sql", null],
      titles: ["a.sql", "b.sql", "c.sql", "dirx.sql", "d.sql", "untitled-1.sql"],
      dirty: [false, true, true, false, false, false],
    },
  ];
  it.each(cases)("$name", (c) => {
    tabsStore.set({ tabs: before(), activeTabId: "new", untitledCounter: 2 });
    c.act();
    const tabs = tabsStore.get().tabs;
    expect(tabs.map((t) => t.filePath ?? null)).toEqual(c.after);
    expect(tabs.map((t) => t.title)).toEqual(c.titles);
    expect(tabs.map((t) => t.dirty)).toEqual(c.dirty);
    // An unbound tab forgets the file's encoding and version too.
    for (const t of tabs.filter((t) => !t.filePath)) expect([t.encoding, t.stamp]).toEqual([undefined, undefined]);
  });

  it("a renamed file is saved under its new name; a deleted one asks for a path instead of coming back", async () => {
    await openAndEdit();
    disk.set("/q/b.sql", disk.get("/q/a.sql")!); // the rename on disk keeps the version
    disk.delete("/q/a.sql");
    moveTabFiles("/q/a.sql", "/q/b.sql", "/q");
    await saveTab(tab().id);
    expect([disk.has("/q/a.sql"), disk.get("/q/b.sql")?.text, questions]).toEqual([false, "select 2", []]);

    disk.delete("/q/b.sql");
    unbindTabFiles("/q/b.sql", "/q");
    savePath = null; // the person cancels the save dialog
    await saveTab(tab().id);
    expect([disk.has("/q/b.sql"), tab().dirty, tab().gone]).toEqual([false, true, true]);
    savePath = "/q/c.sql";
    await saveTab(tab().id);
    expect([disk.get("/q/c.sql")?.text, tab().filePath, tab().title, tab().dirty, tab().gone]).toEqual(["select 2", "/q/c.sql", "c.sql", false, undefined]);
  });
});

describe("a tab whose file was not read at restore", () => {
  const unread = () =>
    restoreTabs([{ id: "big", title: "big.log", sql: "", dirty: false, filePath: "/q/big.log", encoding: "UTF-8", params: [], viewState: null, gone: false, detached: false, stamp: "none", unread: "too large" }], null);
  const entry = { name: "big.log", path: "/q/big.log", isDir: false };

  // Save and the close question's Save ask the same: what is true of a file the tab never read.
  const triggers: [string, () => Promise<void>][] = [
    ["Save", () => saveTab("big")],
    ["the close question's Save", () => (requestClose("close", "big"), answerClose("save"))],
  ];
  it.each(triggers)("%s asks before it replaces the file the tab never read, with the file's size", async (_name, save) => {
    const REPLACE = { message: `"big.log" (19 bytes) was not read into this tab. Saving replaces the whole file with the tab's text.`, okLabel: "Replace" };
    put("/q/big.log", "the file's own text");
    unread();
    noteTypedText("big", () => "typed");
    answer = false;
    await save();
    expect(questions).toEqual([REPLACE]);
    expect([disk.get("/q/big.log")?.text, tab().dirty, tab().unread]).toEqual(["the file's own text", true, "too large"]);
    answer = true;
    await save();
    expect(questions).toEqual([REPLACE, REPLACE]);
    expect(disk.get("/q/big.log")?.text).toBe("typed");
    syncTypedText();
    expect(tabsStore.get().tabs.find((t) => t.id === "big")?.unread).toBeUndefined();
  });

  it.each([
    [0, "0 bytes"],
    [1, "1 byte"],
    [1023, "1023 bytes"],
    [1536, "1.5 KiB"],
    [65 * 1024 * 1024 + 1, "65.0 MiB"],
    [3 * 1024 ** 3, "3.0 GiB"],
  ])("a size of %i bytes reads %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it("reads the file when it is opened from the explorer, clean; typed text is never replaced", async () => {
    put("/q/big.log", "select :a from dual");
    unread();
    await openFile(entry);
    expect(tabsStore.get().tabs.length).toBe(1);
    expect([tab().sql, tab().dirty, tab().unread, tab().stamp, tab().params.map((p) => p.name)]).toEqual(["select :a from dual", false, undefined, "v1", ["a"]]);

    unread();
    noteTypedText("big", () => "typed");
    await openFile(entry);
    syncTypedText();
    expect([tab().sql, tab().dirty, tab().unread]).toEqual(["typed", true, "too large"]);
  });
});
