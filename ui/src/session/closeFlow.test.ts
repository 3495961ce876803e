import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installCloseFlow } from "./closeFlow";

type Handler = (event: { preventDefault(): void }) => void;

function setup(opts: { destroyFails?: boolean; noWindow?: boolean } = {}) {
  const log: string[] = [];
  let handler: Handler | null = null;
  let endFlush: () => void = () => {};
  const deps = {
    onCloseRequested: vi.fn(async (h: Handler) => {
      if (opts.noWindow) throw "no window";
      handler = h;
    }),
    flush: vi.fn(() => {
      log.push("flush");
      return new Promise<void>((r) => (endFlush = r));
    }),
    destroy: vi.fn(async () => {
      log.push("destroy");
      if (opts.destroyFails) throw "destroy refused";
    }),
    close: vi.fn(async () => void log.push("close")),
  };
  /** Sends a close request; tells whether the page held the window open. */
  const request = () => {
    let prevented = false;
    handler!({ preventDefault: () => (prevented = true) });
    return prevented;
  };
  return { deps, log, request, endFlush: () => endFlush() };
}

describe("window close", () => {
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => warn.mockRestore());

  it("holds the first request until the session is flushed; a second one closes at once", async () => {
    const s = setup();
    await installCloseFlow(s.deps);
    expect(s.request()).toBe(true);
    expect(s.request()).toBe(false);
    await Promise.resolve();
    expect(s.log).toEqual(["flush"]);
    s.endFlush();
    await vi.waitFor(() => expect(s.log).toEqual(["flush", "destroy"]));
  });

  it("falls back to a normal close when destroying fails", async () => {
    const s = setup({ destroyFails: true });
    await installCloseFlow(s.deps);
    s.request();
    s.endFlush();
    await vi.waitFor(() => expect(s.log).toEqual(["flush", "destroy", "close"]));
    expect(warn).toHaveBeenCalledWith("Couldn't close the window; falling back:", "destroy refused");
  });

  it("warns when there is no window to attach to", async () => {
    const s = setup({ noWindow: true });
    await installCloseFlow(s.deps);
    expect(warn).toHaveBeenCalledWith("No window to flush the session on:", "no window");
  });
});
