import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SAVE_DELAY_MS, SessionSaver, type SessionSnapshot } from "./sessionSaver";
import type { EditorTab } from "./types";

const tab = (id: string, over: Partial<EditorTab> = {}): EditorTab => ({
  id,
  title: `${id}.sql`,
  sql: `select '${id}' from dual`,
  dirty: false,
  params: [],
  ...over,
});

/** A saver over a mutable snapshot whose back end records calls and can be held or failed. */
function setup(tabs: EditorTab[]) {
  const snap: SessionSnapshot = { tabs, activeTabId: tabs[0]?.id ?? null, splitLayout: {}, viewStates: {}, sidebarOpen: null };
  const log: string[] = [];
  const args: Record<string, unknown>[] = [];
  const failing = new Set<string>();
  const held: (() => void)[] = [];
  let hold = false;
  const invoke = vi.fn(async (cmd: string, a: Record<string, unknown>) => {
    log.push(cmd === "save_session" ? cmd : `${cmd} ${a.id}`);
    args.push(a);
    if (hold) await new Promise<void>((r) => held.push(r));
    if (failing.has(`${cmd} ${a.id}`)) throw `cannot ${cmd}`;
    return null;
  });
  const onError = vi.fn();
  const saver = new SessionSaver({ invoke, snapshot: () => snap, onError });
  return {
    snap, log, args, failing, onError, saver,
    hold: (on: boolean) => (hold = on),
    release: () => held.splice(0).forEach((r) => r()),
  };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

describe("session saver", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("waits 800 ms after the last change", async () => {
    const s = setup([tab("a")]);
    s.saver.schedule();
    await vi.advanceTimersByTimeAsync(500);
    s.saver.schedule(); // typing on restarts the wait
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(s.log).toEqual([]);
    expect(s.saver.state).toBe("scheduled");
    await vi.advanceTimersByTimeAsync(1);
    expect(s.log).toEqual(["save_tab_buffer a", "save_session"]);
    expect(s.saver.state).toBe("idle");
  });

  it("waits on the monotonic clock: a wall clock set back or forward moves no save", async () => {
    for (const shift of [-3_600_000, 3_600_000]) {
      const s = setup([tab("a")]);
      s.saver.schedule();
      vi.setSystemTime(Date.now() + shift);
      await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
      expect(s.log).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(s.log).toEqual(["save_tab_buffer a", "save_session"]);
    }
  });

  it("writes every buffer first, then only changed ones, deleting closed tabs before the session", async () => {
    const s = setup([
      tab("clean-file", { filePath: "/q/a.sql", encoding: "UTF-8" }),
      tab("dirty-file", { filePath: "/q/b.sql", dirty: true }),
      tab("untitled"),
    ]);
    await s.saver.flush();
    expect(s.log).toEqual([
      "save_tab_buffer clean-file",
      "save_tab_buffer dirty-file",
      "save_tab_buffer untitled",
      "save_session",
    ]);
    // essential: dirty, or not bound to a file
    expect(s.args.slice(0, 3).map((a) => a.essential)).toEqual([false, true, true]);

    s.log.length = 0;
    s.snap.tabs = [s.snap.tabs[0], { ...s.snap.tabs[2], sql: "select 2 from dual", dirty: true }];
    await s.saver.flush();
    expect(s.log).toEqual(["save_tab_buffer untitled", "delete_tab_buffer dirty-file", "save_session"]);

    s.log.length = 0;
    await s.saver.flush();
    expect(s.log).toEqual(["save_session"]);
  });

  it("sends the session record with stored fields only, a file gone, a file not read, a text set aside and the version read among them", async () => {
    const aside = { reason: "tooLarge", path: "/d/session/c.unread.sql", inPlace: false };
    const s = setup([
      tab("a", { filePath: "/q/a.sql", encoding: "windows-1252", stamp: "2049-7-12-1700000000-5", params: [{ id: "param-1-1", name: "x", value: "7", paramType: "STRING", format: null }] }),
      tab("b", { dirty: true, gone: true }),
      tab("c", { filePath: "/q/big.log", stamp: "none", unread: "Not read at start", setAside: [aside] }),
    ]);
    s.snap.activeTabId = "b";
    s.snap.viewStates = { a: { cursor: 3 } };
    s.snap.splitLayout = { "react-resizable-panels:editor-results": '{"editor":60,"results":40}' };
    s.snap.sidebarOpen = true;
    await s.saver.flush();
    expect(s.args.at(-1)).toEqual({
      session: {
        tabs: [
          { id: "a", title: "a.sql", filePath: "/q/a.sql", dirty: false, encoding: "windows-1252", params: [{ name: "x", value: "7", paramType: "STRING", format: null }], viewState: { cursor: 3 }, gone: false, unread: false, stamp: "2049-7-12-1700000000-5", setAside: [] },
          { id: "b", title: "b.sql", filePath: null, dirty: true, encoding: null, params: [], viewState: null, gone: true, unread: false, stamp: null, setAside: [] },
          { id: "c", title: "c.sql", filePath: "/q/big.log", dirty: false, encoding: null, params: [], viewState: null, gone: false, unread: true, stamp: "none", setAside: [aside] },
        ],
        activeTabId: "b",
        layout: { "react-resizable-panels:editor-results": '{"editor":60,"results":40}' },
        sidebarOpen: true,
      },
    });
  });

  it("writes no buffer a start left in place unread, and saves the rest", async () => {
    const s = setup([tab("a", { setAside: [{ reason: "tooLarge", path: "/d/session/a.sql", inPlace: true }] }), tab("b", { setAside: [{ reason: "tooLarge", path: "/d/session/b.unread.sql", inPlace: false }] })]);
    await s.saver.flush();
    expect(s.log).toEqual(["save_tab_buffer b", "save_session"]);
  });

  it("a failing call ends the flush; the next one writes the unconfirmed text again", async () => {
    const s = setup([tab("a"), tab("b"), tab("c")]);
    s.failing.add("save_tab_buffer b");
    await s.saver.flush();
    expect(s.log).toEqual(["save_tab_buffer a", "save_tab_buffer b"]);
    expect(s.onError).toHaveBeenCalledWith("cannot save_tab_buffer");

    s.failing.clear();
    s.log.length = 0;
    await s.saver.flush();
    expect(s.log).toEqual(["save_tab_buffer b", "save_tab_buffer c", "save_session"]);
  });

  it("never overlaps flushes; a later flush sees the changes made meanwhile", async () => {
    const s = setup([tab("a")]);
    s.hold(true);
    const first = s.saver.flush();
    await settle();
    expect(s.saver.state).toBe("flushing");
    s.snap.tabs = [{ ...s.snap.tabs[0], sql: "changed", dirty: true }];
    s.saver.schedule(); // a change during the flush saves again after it
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    const second = s.saver.flush(); // e.g. the window closing
    await settle();
    expect(s.log).toEqual(["save_tab_buffer a"]);

    s.hold(false);
    s.release();
    await Promise.all([first, second]);
    await settle();
    expect(s.log).toEqual([
      "save_tab_buffer a",
      "save_session",
      "save_tab_buffer a", // the scheduled save, waiting for the first
      "save_session",
      "save_session", // the explicit flush: nothing left to write
    ]);
    expect(s.args[2]).toMatchObject({ text: "changed", essential: true });
  });

  it("a flush cancels the scheduled save", async () => {
    const s = setup([tab("a")]);
    s.saver.schedule();
    await s.saver.flush();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(s.log).toEqual(["save_tab_buffer a", "save_session"]);
  });
});
