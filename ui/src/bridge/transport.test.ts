import { afterEach, describe, expect, it, vi } from "vitest";
import type { Reply } from "./transport";

// The transport wires itself into `window` when it loads, so each test loads it afresh.
const MALFORMED_REPLY = "The native shell sent a reply the page can't read: ";
const NO_SHELL = "The native shell is not available";

type Posted = { key: string; cmd: string; args: Record<string, unknown> };

/**
 * Loads a fresh transport into a fake window whose shell answers each command
 * from `answers` (a reply text, or a function of the message).
 */
async function loadTransport(answers: Record<string, unknown> = {}, opts: { noShell?: boolean; testBuild?: boolean } = {}) {
  const posted: Posted[] = [];
  const win: Record<string, unknown> = { __QV_IPC__: { key: "k-123" } };
  if (!opts.noShell) {
    win.webkit = {
      messageHandlers: {
        qv: {
          postMessage: async (m: Posted) => {
            posted.push(m);
            const a = answers[m.cmd] ?? '{"ok":true,"value":null}';
            return typeof a === "function" ? a(m) : a;
          },
        },
      },
    };
  }
  vi.stubGlobal("window", win);
  if (opts.testBuild) vi.stubEnv("VITE_QV_TEST", "1");
  vi.resetModules();
  const transport = await import("./transport");
  const ipc = win.__QV_IPC__ as { emit(name: string, payload?: unknown): void };
  return { transport, posted, win, emit: ipc.emit };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
});

describe("reply decoding", () => {
  const cases: [string, unknown, Reply][] = [
    ["a value", '{"ok":true,"value":{"a":[1,2]}}', { ok: true, value: { a: [1, 2] } }],
    ["a command without a value", '{"ok":true,"value":null}', { ok: true, value: null }],
    ["an absent value reads as null", '{"ok":true}', { ok: true, value: null }],
    ["an error text", '{"ok":false,"error":"Connection not found"}', { ok: false, error: "Connection not found" }],
    [
      "an error record (write_text_file)",
      '{"ok":false,"error":{"kind":"unmappable","encoding":"windows-1252","character":"€"}}',
      { ok: false, error: { kind: "unmappable", encoding: "windows-1252", character: "€" } },
    ],
    ["an already parsed reply", { ok: false, error: "x" }, { ok: false, error: "x" }],
    ["text that is no JSON", "<html>", { ok: false, error: MALFORMED_REPLY + "<html>" }],
    ["JSON without ok", '{"value":1}', { ok: false, error: MALFORMED_REPLY + '{"value":1}' }],
    ["ok that is not a boolean", '{"ok":"true","value":1}', { ok: false, error: MALFORMED_REPLY + '{"ok":"true","value":1}' }],
  ];
  it.each(cases)("%s", async (_name, raw, reply) => {
    const { transport } = await loadTransport();
    expect(transport.decodeReply(raw)).toEqual(reply);
  });
});

describe("calls", () => {
  it("post the key, the command and its arguments, and settle with the reply", async () => {
    const { transport, posted } = await loadTransport({
      load_settings: '{"ok":true,"value":{"theme":"light"}}',
      list_dir: '{"ok":false,"error":"invalid args `path` for command `list_dir`: command list_dir missing required key path"}',
      write_text_file: '{"ok":false,"error":{"kind":"io","message":"disk full"}}',
    });
    await expect(transport.call("load_settings")).resolves.toEqual({ theme: "light" });
    await expect(transport.call("list_dir", {})).rejects.toBe(
      "invalid args `path` for command `list_dir`: command list_dir missing required key path",
    );
    await expect(transport.call("write_text_file", { path: "/a" })).rejects.toEqual({ kind: "io", message: "disk full" });
    expect(posted[0]).toEqual({ key: "k-123", cmd: "load_settings", args: {} });
    expect(posted[2].args).toEqual({ path: "/a" });
  });

  it("reject with the shell's refusal, or when there is no shell", async () => {
    const refused = await loadTransport({ x: () => Promise.reject(new Error("Command x not found")) });
    await expect(refused.transport.call("x")).rejects.toBe("Command x not found");
    const none = await loadTransport({}, { noShell: true });
    await expect(none.transport.call("load_settings")).rejects.toBe(NO_SHELL);
  });
});

describe("events", () => {
  it("reach the listeners of their name in arrival order until they unsubscribe", async () => {
    const { transport, emit } = await loadTransport();
    const got: string[] = [];
    const un = await transport.listen("fs://changed", (p) => got.push(`1:${p}`));
    await transport.listen("fs://changed", (p) => got.push(`2:${p}`));
    await transport.listen("terminal://exit", () => got.push("exit"));
    emit("fs://changed", "a");
    emit("terminal://exit");
    un();
    emit("fs://changed", "b");
    expect(got).toEqual(["1:a", "2:a", "exit", "2:b"]);
  });

  it("record every event in the test build only", async () => {
    const plain = await loadTransport();
    expect(plain.win.__QV_TEST__).toBeUndefined();

    const test = await loadTransport({ boom: '{"ok":false,"error":"bad"}' }, { testBuild: true });
    const hook = test.win.__QV_TEST__ as { invoke: Function; events: unknown[]; readyAt: number };
    expect(hook.readyAt).toBeGreaterThan(0);
    test.emit("mcp://activity", { tool: "x" });
    expect(hook.events).toEqual([{ name: "mcp://activity", payload: { tool: "x" } }]);
    await expect(hook.invoke("boom", {})).resolves.toEqual({ ok: false, error: "bad" });
  });
});

describe("close requests", () => {
  const names = (posted: Posted[]) => posted.map((p) => `${p.cmd}${"listening" in p.args ? ` ${p.args.listening}` : ""}`);

  it("tell the shell when the page listens, and destroy the window unless a handler prevents it", async () => {
    const { transport, posted, emit } = await loadTransport();
    emit("window://close-requested"); // nobody listens: the shell closes by itself
    let prevent = true;
    const un = await transport.onCloseRequested((e) => prevent && e.preventDefault());
    emit("window://close-requested");
    prevent = false;
    emit("window://close-requested");
    await Promise.resolve();
    un();
    expect(names(posted)).toEqual(["shell:listen_close true", "shell:window_destroy", "shell:listen_close false"]);
  });

  it("leave no handler behind when the shell can't listen", async () => {
    const { transport, posted, emit } = await loadTransport({ "shell:listen_close": '{"ok":false,"error":"no window"}' });
    const handler = vi.fn();
    await expect(transport.onCloseRequested(handler)).rejects.toBe("no window");
    emit("window://close-requested");
    expect(handler).not.toHaveBeenCalled();
    expect(names(posted)).toEqual(["shell:listen_close true"]);
  });
});
