import { afterEach, describe, expect, it, vi } from "vitest";
import type { Reply } from "./transport";

// The transport wires itself into `window` when it loads, so each test loads it afresh.
const MALFORMED_REPLY = "The native shell sent a reply the page can't read: ";
const NO_SHELL = "The native shell is not available";

type Posted = { key: string; cmd: string; args: Record<string, unknown> };
type Message = Posted & { id: string };
type Ipc = { emit(name: string, payload?: unknown): void; answer(id: unknown, raw: unknown): void };

/**
 * Loads a fresh transport into a fake window whose shell answers each command
 * from `answers` (a reply text, or a function of the message giving one or its
 * promise), as the shell does: by handing the reply text back with the call's id.
 */
async function loadTransport(answers: Record<string, unknown> = {}, opts: { noShell?: boolean; testBuild?: boolean } = {}) {
  const posted: Posted[] = [];
  const ids: string[] = [];
  const win: Record<string, unknown> = { __QV_IPC__: { key: "k-123" } };
  const ipc = () => win.__QV_IPC__ as Ipc;
  if (!opts.noShell) {
    win.webkit = {
      messageHandlers: {
        qv: {
          postMessage: (text: string) => {
            const { id, ...m } = JSON.parse(text) as Message;
            posted.push(m);
            ids.push(id);
            const a = answers[m.cmd] ?? '{"ok":true,"value":null}';
            void Promise.resolve(typeof a === "function" ? a(m) : a).then((reply) => ipc().answer(id, reply));
          },
        },
      },
    };
  }
  vi.stubGlobal("window", win);
  if (opts.testBuild) vi.stubEnv("VITE_QV_TEST", "1");
  vi.resetModules();
  const transport = await import("./transport");
  return { transport, posted, ids, win, emit: ipc().emit, answer: ipc().answer };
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
    const refused = await loadTransport({ x: '{"ok":false,"error":"Invoke key mismatch"}' });
    await expect(refused.transport.call("x")).rejects.toBe("Invoke key mismatch");
    const none = await loadTransport({}, { noShell: true });
    await expect(none.transport.call("load_settings")).rejects.toBe(NO_SHELL);
  });

  it("settle each call with the answer to its own id, whatever the order, and once", async () => {
    const pending: Record<string, (reply: string) => void> = {};
    const { transport, ids, answer } = await loadTransport({
      slow: () => new Promise<string>((done) => (pending.slow = done)),
      fast: '{"ok":true,"value":"fast"}',
    });
    const slow = transport.call("slow");
    await expect(transport.call("fast")).resolves.toBe("fast");
    answer("someone-else.1", '{"ok":true,"value":"stray"}'); // an id of an earlier page
    pending.slow('{"ok":true,"value":"slow"}');
    await expect(slow).resolves.toBe("slow");
    answer(ids[0], '{"ok":true,"value":"again"}'); // a second answer finds no call
    expect(new Set(ids).size).toBe(2);
  });

  it("send a bytes payload as such, and fail a call whose arguments are no JSON", async () => {
    const { transport, posted } = await loadTransport();
    await transport.call("x", new Uint8Array([1, 2]) as unknown as Record<string, unknown>);
    expect(posted[0]).toEqual({ key: "k-123", cmd: "x", raw: true });
    await expect(transport.call("y", { n: 1n })).rejects.toMatch(/BigInt/);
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
