import { beforeEach, describe, expect, it } from "vitest";
import { noteViewMoved, sessionExtras, setViewState, syncViewState } from "./sessionExtras";

describe("the shown editor's view, read when needed", () => {
  beforeEach(() => {
    syncViewState();
    sessionExtras.set({ splitLayout: {}, viewStates: {}, sidebarOpen: null });
  });

  it("keeps the last view noted until read, and a view of another tab or one set outright takes its place", () => {
    let view = 1;
    noteViewMoved("a", () => view);
    view = 2;
    expect(sessionExtras.get().viewStates).toEqual({});
    syncViewState();
    expect(sessionExtras.get().viewStates).toEqual({ a: 2 });

    // Another tab shown: the view noted for the first is read before the second's is noted.
    noteViewMoved("a", () => view);
    view = 3;
    noteViewMoved("b", () => "b's");
    view = 4;
    expect(sessionExtras.get().viewStates).toEqual({ a: 3 });

    // A view set outright is not overwritten by an older note.
    setViewState("b", "set");
    syncViewState();
    expect(sessionExtras.get().viewStates).toEqual({ a: 3, b: "set" });
  });
});
