import { beforeEach, describe, expect, it, vi } from "vitest";
import { SAMPLE_QUERY } from "./sampleQuery";
import type { EditorTab } from "./types";

// The back end of a save: every write succeeds; the save dialog answers `savePath` (null: cancelled).
const writes: string[] = [];
let savePath: string | null = null;
vi.mock("../bridge", () => ({
  errorText: (e: unknown) => String(e),
  invoke: async (cmd: string, args: { path: string }) => {
    if (cmd !== "write_text_file") throw `unexpected ${cmd}`;
    writes.push(args.path);
    return `stamp-${writes.length}`;
  },
  dialog: { confirm: async () => false, pickSaveFile: async () => savePath },
}));
vi.mock("../lib/toasts", () => ({ notify: () => {} }));

const { answerClose, closeQuestionStore, closeQuestionText, holdsUnsavedText, requestClose } = await import("./closeTabs");
const { noteTypedText, setParamValue, tabFromSession, tabsStore } = await import("./tabStore");

const tab = (id: string, over: Partial<EditorTab> = {}): EditorTab => ({ id, title: `${id}.sql`, sql: "", dirty: false, params: [], ...over });
const ids = () => tabsStore.get().tabs.map((t) => t.id);
const asked = () => closeQuestionStore.get()?.unsaved.map((t) => t.id) ?? null;

describe("what a close would drop", () => {
  it.each([
    ["a clean tab bound to a file", { filePath: "/q/a.sql", sql: "select 1" }, false],
    ["a file's tab with edits", { filePath: "/q/a.sql", sql: "select 1", dirty: true }, true],
    ["a file's tab emptied by the person", { filePath: "/q/a.sql", sql: "", dirty: true }, true],
    ["a new empty tab", {}, false],
    ["a new tab holding only white space typed", { sql: " \n\t", dirty: true }, false],
    ["a new tab with typed text", { sql: "select 'unsaved work' from dual", dirty: true }, true],
    ["the untouched first-start sample", { sql: SAMPLE_QUERY }, false],
    ["the sample typed back to as it was", { sql: SAMPLE_QUERY, dirty: true }, false],
    ["the sample edited", { sql: `${SAMPLE_QUERY}\n-- mine`, dirty: true }, true],
    ["a text opened from the history, untouched", { sql: "select 2 from dual" }, false],
    ["a tab whose file was deleted", { sql: "select 3 from dual", dirty: true, gone: true as const }, true],
    ["the untouched sample with parameter values typed", { sql: SAMPLE_QUERY, valuesTyped: true as const }, true],
    ["a clean file's tab with parameter values typed", { filePath: "/q/a.sql", sql: "select :a from dual", valuesTyped: true as const }, true],
  ] as [string, Partial<EditorTab>, boolean][])("%s: %s", (_name, over, unsaved) => {
    expect(holdsUnsavedText(tab("t", over))).toBe(unsaved);
  });

  // A title ending in "~" is a tab whose only typed work is parameter values: no file keeps them, so no Save is offered for it.
  // One ending in "+" holds unsaved text and parameter values: a save writes its text and leaves it open with its values.
  it.each([
    [["a.sql"], "Save the changes to a.sql?", "The tab holds unsaved changes. Closing it without saving drops them.", "Save"],
    [["a.sql", "untitled-2.sql"], "Save the changes to 2 tabs?", "a.sql, untitled-2.sql hold unsaved changes. Closing them without saving drops them.", "Save All"],
    [["p.sql~"], "Drop the parameter values of p.sql?", "The tab holds parameter values typed since it was last saved, and no file keeps them. Closing it drops them.", null],
    [["p.sql~", "q.sql~"], "Drop the parameter values of 2 tabs?", "p.sql, q.sql hold parameter values typed since they were last saved, and no file keeps them. Closing them drops them.", null],
    [
      ["a.sql", "p.sql~"],
      "Save the changes to a.sql?",
      "a.sql holds unsaved changes. Closing it without saving drops them. p.sql holds only parameter values, which no file keeps: it stays open after a save.",
      "Save",
    ],
    [
      ["p.sql~", "a.sql", "b.sql", "q.sql~"],
      "Save the changes to 2 tabs?",
      "a.sql, b.sql hold unsaved changes. Closing them without saving drops them. p.sql, q.sql hold only parameter values, which no file keeps: they stay open after a save.",
      "Save All",
    ],
    [["a.sql+"], "Save the changes to a.sql?", "The tab holds unsaved changes. Closing it without saving drops them. It also holds parameter values, which no file keeps: it stays open after a save.", "Save"],
    [
      ["a.sql+", "b.sql", "c.sql+"],
      "Save the changes to 3 tabs?",
      "a.sql, b.sql, c.sql hold unsaved changes. Closing them without saving drops them. a.sql, c.sql also hold parameter values, which no file keeps: they stay open after a save.",
      "Save All",
    ],
    [
      ["a.sql+", "p.sql~"],
      "Save the changes to a.sql?",
      "a.sql holds unsaved changes. Closing it without saving drops them. a.sql also holds parameter values, which no file keeps: it stays open after a save. p.sql holds only parameter values, which no file keeps: it stays open after a save.",
      "Save",
    ],
  ])("the question names %j", (titles, title, description, save) => {
    const unsaved = titles.map((t) => ({ title: t.replace(/[~+]$/, ""), values: /[~+]$/.test(t), valuesOnly: t.endsWith("~") }));
    expect(closeQuestionText(unsaved)).toEqual({ title, description, save });
  });
});

describe("closing tabs", () => {
  beforeEach(() => {
    writes.length = 0;
    savePath = null;
    closeQuestionStore.set(null);
    tabsStore.set({
      tabs: [
        tab("a", { sql: "select 'a' from dual", dirty: true }),
        tab("clean", { filePath: "/q/clean.sql", sql: "select 1" }),
        tab("file", { filePath: "/q/file.sql", sql: "select 2", dirty: true, encoding: "UTF-8", stamp: "v1" }),
        tab("empty"),
        tab("typed"),
      ],
      activeTabId: "a",
      untitledCounter: 3,
    });
  });

  it("a close that drops no unsaved text happens at once", () => {
    requestClose("close", "clean");
    requestClose("close", "empty");
    expect(ids()).toEqual(["a", "file", "typed"]);
    expect(asked()).toBeNull();
  });

  it("asks once, naming every tab with unsaved text, typed text not yet read included; meanwhile no close happens", () => {
    noteTypedText("typed", () => "select 'typed' from dual");
    requestClose("others", "clean");
    expect(asked()).toEqual(["a", "file", "typed"]);
    // The second click, where the next cross slid to, and any other close, wait for the answer.
    requestClose("close", "empty");
    requestClose("close", "clean");
    expect(ids()).toEqual(["a", "clean", "file", "empty", "typed"]);
  });

  it("Cancel keeps every tab and its text", async () => {
    requestClose("right", "a");
    expect(asked()).toEqual(["file"]);
    await answerClose("cancel");
    expect(asked()).toBeNull();
    expect(ids()).toEqual(["a", "clean", "file", "empty", "typed"]);
    expect(tabsStore.get().tabs[2]).toMatchObject({ sql: "select 2", dirty: true });
  });

  it("Close Without Saving drops the named tabs; one that came to hold unsaved text since stays", async () => {
    requestClose("others", "clean");
    expect(asked()).toEqual(["a", "file"]);
    noteTypedText("typed", () => "typed while asked");
    await answerClose("discard");
    expect(ids()).toEqual(["clean", "typed"]);
    expect(tabsStore.get().activeTabId).toBe("clean");
    expect(writes).toEqual([]);
  });

  it("Save writes each named tab and closes those now saved; a save dialog cancelled stops there and closes nothing", async () => {
    requestClose("others", "clean");
    await answerClose("save");
    // "a" has no file: its save dialog was cancelled, so nothing was written and nothing went, clean tabs included.
    expect(writes).toEqual([]);
    expect(ids()).toEqual(["a", "clean", "file", "empty", "typed"]);

    // A cancel after another tab was saved: nothing goes, the saved one included.
    noteTypedText("typed", () => "select 'typed' from dual");
    requestClose("right", "a");
    expect(asked()).toEqual(["file", "typed"]);
    await answerClose("save");
    expect(writes).toEqual(["/q/file.sql"]);
    expect(ids()).toEqual(["a", "clean", "file", "empty", "typed"]);

    savePath = "/q/saved.sql";
    requestClose("others", "clean");
    expect(asked()).toEqual(["a", "typed"]);
    await answerClose("save");
    expect(writes).toEqual(["/q/file.sql", "/q/saved.sql", "/q/saved.sql"]);
    expect(ids()).toEqual(["clean"]);
  });

  it("parameter values typed into a clean tab are asked about; no save drops them, Close Without Saving does", async () => {
    const sample = { id: "sample", title: "untitled-1.sql", sql: SAMPLE_QUERY, dirty: false, params: [] };
    const restored = () => tabFromSession({ ...sample, filePath: null, encoding: null, viewState: null, gone: false, detached: false, stamp: null, unread: null });
    tabsStore.set({ tabs: [restored(), tab("clean", { filePath: "/q/clean.sql" })], activeTabId: "sample", untitledCounter: 2 });
    requestClose("others", "clean");
    expect(ids()).toEqual(["clean"]);

    tabsStore.set({ tabs: [restored(), tab("file", { filePath: "/q/file.sql", sql: "select 2", dirty: true }), tab("clean", { filePath: "/q/clean.sql" })], activeTabId: "sample", untitledCounter: 2 });
    const [from] = tabsStore.get().tabs[0].params;
    setParamValue("sample", from.id, "2024-01-01");
    expect(tabsStore.get().tabs[0].dirty).toBe(false);
    requestClose("others", "clean");
    expect(closeQuestionStore.get()?.unsaved).toEqual([
      { id: "sample", title: "untitled-1.sql", values: true, valuesOnly: true },
      { id: "file", title: "file.sql", values: false, valuesOnly: false },
    ]);
    // Save writes the file's tab and closes it; the values' tab is written nowhere and stays, its values with it.
    savePath = "/q/sample.sql";
    await answerClose("save");
    expect(writes).toEqual(["/q/file.sql"]);
    expect(ids()).toEqual(["sample", "clean"]);
    expect(tabsStore.get().tabs[0].params[0].value).toBe("2024-01-01");

    requestClose("others", "clean");
    expect(asked()).toEqual(["sample"]);
    await answerClose("discard");
    expect(ids()).toEqual(["clean"]);
    expect(writes).toEqual(["/q/file.sql"]);
  });

  it("a tab holding both unsaved text and parameter values: Save writes its text and leaves it open with its values", async () => {
    tabsStore.set({ tabs: [tab("file", { filePath: "/q/file.sql", sql: "select :a from dual", dirty: true, stamp: "v1", params: [{ id: "p", name: "a", value: "", paramType: "STRING", format: null }] }), tab("clean", { filePath: "/q/clean.sql" })], activeTabId: "file", untitledCounter: 1 });
    setParamValue("file", "p", "42");
    requestClose("close", "file");
    expect(closeQuestionStore.get()?.unsaved).toEqual([{ id: "file", title: "file.sql", values: true, valuesOnly: false }]);
    await answerClose("save");
    expect(writes).toEqual(["/q/file.sql"]);
    expect(ids()).toEqual(["file", "clean"]);
    expect(tabsStore.get().tabs[0]).toMatchObject({ dirty: false, params: [{ name: "a", value: "42" }] });

    // Close Without Saving drops both.
    setParamValue("file", "p", "43");
    noteTypedText("file", () => "select :a from dual -- more");
    requestClose("close", "file");
    await answerClose("discard");
    expect(ids()).toEqual(["clean"]);
    expect(writes).toEqual(["/q/file.sql"]);
  });

  it.each([
    ["typed in an earlier run", [{ name: "date_from", value: "2024-01-01", paramType: "STRING", format: null }], true],
    ["left empty", [{ name: "date_from", value: "", paramType: "STRING", format: null }], false],
  ])("a restored tab with parameter values %s: counted as typed work", (_name, params, typed) => {
    const restored = tabFromSession({ id: "r", title: "untitled-1.sql", sql: SAMPLE_QUERY, dirty: false, params, filePath: null, encoding: null, viewState: null, gone: false, detached: false, stamp: null, unread: null });
    expect(holdsUnsavedText(restored)).toBe(typed);
  });
});
