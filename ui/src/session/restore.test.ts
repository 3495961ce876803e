import { describe, expect, it } from "vitest";
import { restoreToasts } from "./restoreToasts";
import { markSaved, nextUntitledNumber, restoreTabs, tabsStore } from "./tabStore";
import type { RestoredTab } from "./types";

const restored = (id: string, over: Partial<RestoredTab> = {}): RestoredTab => ({
  id, title: `${id}.sql`, filePath: null, dirty: false, encoding: null, params: [], viewState: null,
  gone: false, sql: "", detached: false, stamp: null, unread: null, ...over,
});

describe("restored tabs", () => {
  it.each([
    ["the stored active tab", "tab-b", "tab-b"],
    ["the first tab when none was stored", null, "tab-a"],
    ["no tab when the stored id names none", "tab-gone", null],
  ])("activate %s", (_name, stored, active) => {
    restoreTabs([restored("tab-a"), restored("tab-b")], stored);
    expect(tabsStore.get().activeTabId).toBe(active);
  });

  it("keep their file binding and its version, and parameters rebuilt from the text with the stored values", () => {
    const stored = (name: string, value: string) => ({ name, value, paramType: "STRING", format: null });
    restoreTabs(
      [
        restored("tab-a", {
          sql: "select :d, :new from dual",
          filePath: "/q/a.sql",
          encoding: "UTF-16LE",
          stamp: "2049-77-25-1765000000-5",
          params: [stored("gone", "0"), stored("d", "1")],
        }),
      ],
      null,
    );
    const tab = tabsStore.get().tabs[0];
    expect({ ...tab, params: [] }).toEqual({
      id: "tab-a", title: "tab-a.sql", sql: "select :d, :new from dual", dirty: false, filePath: "/q/a.sql", encoding: "UTF-16LE",
      stamp: "2049-77-25-1765000000-5", params: [], valuesTyped: true,
    });
    expect(tab.params[0]).toEqual({ id: "session-tab-a-1", ...stored("d", "1") });
    expect(tab.params[1]).toMatchObject({ id: expect.stringMatching(/^param-\d+-\d+$/), ...stored("new", "") });
  });

  it("of files gone from disk, found now or marked before, are marked so and keep what binding they have", () => {
    restoreTabs(
      [
        restored("tab-a", { filePath: "/q/a.sql", dirty: true, detached: true }),
        restored("tab-b", { filePath: "/q/b.sql" }),
        restored("tab-c", { dirty: true, gone: true }),
      ],
      null,
    );
    expect(tabsStore.get().tabs.map((t) => [t.filePath, t.gone])).toEqual([["/q/a.sql", true], ["/q/b.sql", undefined], [undefined, true]]);
  });

  it("of files not read keep their binding, the version that names none, and the reason", () => {
    restoreTabs([restored("tab-a", { filePath: "/q/big.log", stamp: "none", unread: "too large" }), restored("tab-b", { filePath: "/q/b.sql", stamp: "v1" })], null);
    expect(tabsStore.get().tabs.map((t) => [t.filePath, t.stamp, t.unread, t.dirty])).toEqual([
      ["/q/big.log", "none", "too large", false],
      ["/q/b.sql", "v1", undefined, false],
    ]);
  });

  it("of texts set aside keep them, to be stored again, until the tab is saved to a file, but one held in place", () => {
    const aside = { reason: "notUtf8", path: "/d/session/tab-a.unread.sql", inPlace: false };
    const held = { reason: "tooLarge", path: "/d/session/tab-b.sql", inPlace: true };
    restoreTabs([
      restored("tab-a", { sql: "select 'café'", dirty: true, unread: "kept in /d", setAside: [aside] }),
      restored("tab-b", { unread: "in /d", setAside: [aside, held] }),
      restored("tab-c"),
    ], null);
    const marks = () => tabsStore.get().tabs.map((t) => [t.unread, t.setAside]);
    expect(marks()).toEqual([["kept in /d", [aside]], ["in /d", [aside, held]], [undefined, undefined]]);
    for (const id of ["tab-a", "tab-b"]) markSaved(id, { filePath: `/q/${id}.sql`, title: "a.sql", encoding: "UTF-8", stamp: "v1", sql: "" });
    expect(marks()).toEqual([[undefined, undefined], ["in /d", [held]], [undefined, undefined]]);
  });

  it.each([
    [[], 1],
    [["report.sql", "notes.txt"], 1],
    [["untitled-3.sql", "UNTITLED-7.SQL", "untitled-x.sql"], 8],
  ] as [string[], number][])("untitled counter after %j is %d", (titles, n) => {
    expect(nextUntitledNumber(titles)).toBe(n);
  });
});

describe("restore warnings", () => {
  const none = { unread: [], recovered: 0 };
  it.each([
    [[], [], []],
    [["a.sql"], [], [{ kind: "warning", title: "Couldn't reopen a.sql", description: "a.sql" }]],
    [["a.sql", "b.sql"], [], [{ kind: "warning", title: "Couldn't reopen 2 tabs", description: "a.sql, b.sql" }]],
    [[], ["c.sql"], [{ kind: "warning", title: "c.sql is no longer on disk", description: "Their contents were kept as unsaved changes." }]],
    [
      ["a.sql"],
      ["c.sql", "d.sql", "e.sql"],
      [
        { kind: "warning", title: "Couldn't reopen a.sql", description: "a.sql" },
        { kind: "warning", title: "3 files are no longer on disk", description: "Their contents were kept as unsaved changes." },
      ],
    ],
  ])("dropped %j, detached %j", (dropped, detached, toasts) => {
    expect(restoreToasts({ dropped, detached, ...none })).toEqual(toasts);
  });

  const REASON = "Not read at start: the file was larger than 64 MiB. Open it from the explorer to read it.";
  it.each([
    [{ recovered: 1 }, [{ kind: "warning", title: "The last session could not be read", description: "Its tab's text was brought back as unsaved changes." }]],
    [{ recovered: 3 }, [{ kind: "warning", title: "The last session could not be read", description: "The text of its 3 tabs was brought back as unsaved changes." }]],
    [{ unread: [{ title: "big.log", reason: REASON }] }, [{ kind: "warning", title: "big.log was not read", description: REASON }]],
    [
      { unread: [{ title: "a.log", reason: REASON }, { title: "b.log", reason: REASON }] },
      [{ kind: "warning", title: "2 files were not read", description: REASON }],
    ],
  ])("%j", (report, toasts) => {
    expect(restoreToasts({ dropped: [], detached: [], ...none, ...report })).toEqual(toasts);
  });
});
