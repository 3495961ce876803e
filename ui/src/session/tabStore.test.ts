import { beforeEach, describe, expect, it } from "vitest";
import { closeTabs, markSaved, noteTypedText, onTypedText, openText, setParamValue, setTabBindNames, tabsStore } from "./tabStore";
import type { EditorTab } from "./types";

const tab = (id: string, over: Partial<EditorTab> = {}): EditorTab => ({ id, title: `${id}.sql`, sql: "", dirty: false, params: [], ...over });
const ids = () => tabsStore.get().tabs.map((t) => t.id);

describe("closing tabs", () => {
  beforeEach(() => tabsStore.set({ tabs: ["a", "b", "c", "d"].map((id) => tab(id)), activeTabId: "b", untitledCounter: 1 }));

  const cases: [string, () => void, string[], string | null][] = [
    ["closing the active tab activates the last remaining one", () => closeTabs("close", "b"), ["a", "c", "d"], "d"],
    ["closing another tab keeps the active one", () => closeTabs("close", "d"), ["a", "b", "c"], "b"],
    ["close others keeps that tab, active", () => closeTabs("others", "c"), ["c"], "c"],
    ["close to the right of the active tab keeps it active", () => closeTabs("right", "b"), ["a", "b"], "b"],
    ["close to the right that takes the active tab activates that tab", () => closeTabs("right", "a"), ["a"], "a"],
    ["closing every tab leaves none active", () => ["a", "b", "c", "d"].forEach((id) => closeTabs("close", id)), [], null],
    ["a spared tab stays, and stays active", () => closeTabs("others", "a", new Set(["b"])), ["a", "b"], "a"],
    ["close to the right sparing the active tab keeps it active", () => closeTabs("right", "a", new Set(["b", "d"])), ["a", "b", "d"], "b"],
    ["a close of a spared tab closes nothing", () => closeTabs("close", "b", new Set(["b"])), ["a", "b", "c", "d"], "b"],
    ["a close of a tab gone meanwhile closes nothing", () => closeTabs("others", "x"), ["a", "b", "c", "d"], "b"],
  ];
  it.each(cases)("%s", (_name, act, left, active) => {
    act();
    expect(ids()).toEqual(left);
    expect(tabsStore.get().activeTabId).toBe(active);
  });

  it("closing a tab while none is active leaves none active", () => {
    tabsStore.set((s) => ({ ...s, activeTabId: null }));
    closeTabs("close", "a");
    expect(tabsStore.get().activeTabId).toBeNull();
  });
});

describe("tab text and parameters", () => {
  beforeEach(() => tabsStore.set({ tabs: [tab("a", { sql: "select :x from dual" })], activeTabId: "a", untitledCounter: 3 }));

  it("an edit marks the tab dirty and follows the names; a value typed keeps the tab clean", () => {
    noteTypedText("a", () => "select :x, :y from dual");
    setTabBindNames("a", ["x", "y"]);
    const [edited] = tabsStore.get().tabs;
    expect(edited.dirty).toBe(true);
    expect(edited.params.map((p) => p.name)).toEqual(["x", "y"]);

    tabsStore.set((s) => ({ ...s, tabs: [{ ...s.tabs[0], dirty: false }] }));
    setParamValue("a", edited.params[1].id, "42");
    expect(tabsStore.get().tabs[0]).toMatchObject({ dirty: false, params: [{ name: "x", value: "" }, { name: "y", value: "42" }] });
  });

  it("typed text reaches the tab when read, and text typed during a save keeps it dirty", () => {
    let typed = "select :x from dual where 1 = 1";
    let saves = 0;
    const stop = onTypedText(() => saves++); // the session saver's wait starts again
    noteTypedText("a", () => typed);
    stop();
    expect(saves).toBe(1);
    expect(tabsStore.get().tabs[0]).toMatchObject({ sql: "select :x from dual", dirty: true });
    const saved = typed;
    typed += " and 2 = 2";
    markSaved("a", { filePath: "/q/a.sql", title: "a.sql", encoding: "UTF-8", stamp: "v1", sql: saved });
    expect(tabsStore.get().tabs[0]).toMatchObject({ sql: typed, dirty: true });
  });

  it("opened texts take the next untitled title unless they bring their own, and keep stored values", () => {
    openText({ sql: "select :n from dual", params: { stored: [{ name: "n", value: "7", paramType: "STRING", format: null }], idPrefix: "history-h1" } });
    openText({ sql: "", title: "a.sql", filePath: "/q/a.sql", encoding: "UTF-8" });
    openText({ sql: "" });
    const [, fromHistory, file, untitled] = tabsStore.get().tabs;
    expect(fromHistory).toMatchObject({ title: "untitled-3.sql", dirty: false, params: [{ id: "history-h1-0", name: "n", value: "7" }] });
    expect(file).toMatchObject({ title: "a.sql", filePath: "/q/a.sql", encoding: "UTF-8" });
    expect(untitled.title).toBe("untitled-4.sql");
    expect(tabsStore.get().activeTabId).toBe(untitled.id);
  });
});
