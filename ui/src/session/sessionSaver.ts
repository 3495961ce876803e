// Saves the session 800 ms after the last change, and on demand (at window
// close). Flushes run one after the other; each writes the tab buffers whose
// text changed since this run of the page last wrote them, deletes buffers of
// closed tabs, then stores the session record.
import type { CommandArgs } from "../bridge";
import type { EditorTab, SavedSession, SplitLayoutMap } from "./types";

export const SAVE_DELAY_MS = 800;

export type SessionSnapshot = {
  tabs: EditorTab[];
  activeTabId: string | null;
  splitLayout: SplitLayoutMap;
  viewStates: Record<string, unknown>;
  sidebarOpen: boolean | null;
};

type SaveCommand = "save_tab_buffer" | "delete_tab_buffer" | "save_session";

export type SaverDeps = {
  invoke: <C extends SaveCommand>(cmd: C, args: CommandArgs<C>) => Promise<unknown>;
  snapshot: () => SessionSnapshot;
  /** Called with the error that ended a flush. */
  onError: (error: unknown) => void;
};

export function sessionRecord(s: SessionSnapshot): SavedSession {
  return {
    tabs: s.tabs.map((t) => ({
      id: t.id,
      title: t.title,
      filePath: t.filePath ?? null,
      dirty: t.dirty,
      encoding: t.encoding ?? null,
      params: t.params.map(({ name, value, paramType, format }) => ({ name, value, paramType, format })),
      viewState: s.viewStates[t.id] ?? null,
      gone: t.gone === true,
      unread: t.unread !== undefined,
      stamp: t.stamp ?? null,
      setAside: t.setAside ?? [],
    })),
    activeTabId: s.activeTabId,
    layout: { ...s.splitLayout },
    sidebarOpen: s.sidebarOpen,
  };
}

export class SessionSaver {
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** When the scheduled save is due, on the monotonic clock: a wall clock set back must not hold typed text back. */
  private due = 0;
  private chain: Promise<void> = Promise.resolve();
  private running = 0;
  /** Tab id → the text last confirmed written in this run; empty at start. */
  private readonly written = new Map<string, string>();

  constructor(private readonly deps: SaverDeps) {}

  get state(): "idle" | "scheduled" | "flushing" {
    if (this.running > 0) return "flushing";
    return this.timer ? "scheduled" : "idle";
  }

  /**
   * (Re)starts the wait; a change during a flush saves again after it. Called on every key: it moves
   * the save's time, and the one timer waits on to it.
   */
  schedule(): void {
    this.due = performance.now() + SAVE_DELAY_MS;
    if (!this.timer) this.waitUntilDue(SAVE_DELAY_MS);
  }

  private waitUntilDue(ms: number): void {
    this.timer = setTimeout(() => {
      const left = this.due - performance.now();
      if (left > 0) return this.waitUntilDue(left);
      this.timer = null;
      void this.flush();
    }, ms);
  }

  /** Cancels a scheduled save and flushes once the previous flush is over. Never rejects. */
  flush(): Promise<void> {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.running++;
    const run = this.chain.then(() => this.run()).finally(() => this.running--);
    this.chain = run;
    return run;
  }

  private async run(): Promise<void> {
    const { invoke, snapshot, onError } = this.deps;
    const snap = snapshot();
    try {
      for (const tab of snap.tabs) {
        if (this.written.get(tab.id) === tab.sql) continue;
        // Its buffer is a text the start could not read whole nor move: the back end refuses to write over it.
        if (tab.setAside?.some((a) => a.inPlace)) continue;
        const essential = tab.dirty || !tab.filePath;
        await invoke("save_tab_buffer", { id: tab.id, text: tab.sql, essential });
        this.written.set(tab.id, tab.sql);
      }
      const open = new Set(snap.tabs.map((t) => t.id));
      for (const id of [...this.written.keys()]) {
        if (open.has(id)) continue;
        this.written.delete(id);
        await invoke("delete_tab_buffer", { id });
      }
      await invoke("save_session", { session: sessionRecord(snap) });
    } catch (e) {
      onError(e);
    }
  }
}
