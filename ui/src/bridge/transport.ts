// The only module that knows how the page reaches the native shell: each call
// goes out as one JSON text through WebKit's script message handler "qv",
// carrying an id of its own; the shell hands back the reply text for that id
// through window.__QV_IPC__.answer, and events through window.__QV_IPC__.emit.
// Swapping the shell means swapping this file.

export type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };
export type EventCallback = (payload: unknown) => void;
export type Unlisten = () => void;
export type CloseRequestEvent = { preventDefault(): void };
export type CloseRequestHandler = (event: CloseRequestEvent) => void;

type MessageHandler = { postMessage(message: unknown): unknown };
type IpcGlobal = {
  key?: string;
  emit?: (name: string, payload?: unknown) => void;
  answer?: (id: unknown, raw: unknown) => void;
};
type TestHook = {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<Reply>;
  events: { name: string; payload: unknown }[];
  readyAt: number;
};

declare global {
  interface Window {
    __QV_IPC__?: IpcGlobal;
    __QV_TEST__?: TestHook;
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  }
}

export const CLOSE_REQUESTED_EVENT = "window://close-requested";

// Names of the shell's own services, next to the application commands.
export const SHELL = {
  dialogFolder: "shell:dialog_folder",
  dialogOpen: "shell:dialog_open",
  dialogSave: "shell:dialog_save",
  dialogMessage: "shell:dialog_message",
  dialogAsk: "shell:dialog_ask",
  dialogConfirm: "shell:dialog_confirm",
  openUrl: "shell:open_url",
  reveal: "shell:reveal",
  windowDestroy: "shell:window_destroy",
  windowClose: "shell:window_close",
  listenClose: "shell:listen_close",
  clipboardText: "shell:clipboard_text",
  reloadNotice: "shell:reload_notice",
  keysHanded: "shell:keys_handed",
} as const;

export const NO_SHELL = "The native shell is not available";
export const MALFORMED_REPLY = "The native shell sent a reply the page can't read: ";

/** Turns the shell's reply text into a success value or a failure value. */
export function decodeReply(raw: unknown): Reply {
  let parsed: unknown = raw;
  if (typeof raw === "string") {
    try {
      parsed = JSON.parse(raw);
    } catch {
      return { ok: false, error: MALFORMED_REPLY + raw.slice(0, 200) };
    }
  }
  if (parsed !== null && typeof parsed === "object") {
    const reply = parsed as { ok?: unknown; value?: unknown; error?: unknown };
    if (reply.ok === true) return { ok: true, value: reply.value ?? null };
    if (reply.ok === false) return { ok: false, error: reply.error ?? null };
  }
  return { ok: false, error: MALFORMED_REPLY + String(raw).slice(0, 200) };
}

function ipcGlobal(): IpcGlobal {
  if (!window.__QV_IPC__) window.__QV_IPC__ = {};
  return window.__QV_IPC__;
}

function rejectionText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === "string" ? e : String(e);
}

// Calls waiting for their answer, by id. The prefix is new with every page, so an answer meant for the
// page before a reload never settles a call of this one.
const waiting = new Map<string, (reply: Reply) => void>();
const callPrefix = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
let lastCall = 0;

function messageText(id: string, cmd: string, args: unknown): string {
  const key = ipcGlobal().key ?? "";
  // A bytes payload reaches the back end as such, and no command takes one.
  if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) return JSON.stringify({ key, id, cmd, raw: true });
  return JSON.stringify({ key, id, cmd, args });
}

function send(cmd: string, args: Record<string, unknown>): Promise<Reply> {
  const handler = window.webkit?.messageHandlers?.qv;
  if (!handler) return Promise.resolve({ ok: false, error: NO_SHELL });
  const id = `${callPrefix}.${++lastCall}`;
  return new Promise((resolve) => {
    try {
      const text = messageText(id, cmd, args);
      waiting.set(id, resolve);
      handler.postMessage(text);
    } catch (e) {
      // Arguments that cannot be written as JSON, or a post the engine refuses.
      waiting.delete(id);
      resolve({ ok: false, error: rejectionText(e) });
    }
  });
}

// The shell's answer to one call; the shell refuses a message (for example a
// wrong key) with an error reply like any other.
function answer(id: unknown, raw: unknown): void {
  if (typeof id !== "string") return;
  const settle = waiting.get(id);
  if (!settle) return;
  waiting.delete(id);
  settle(decodeReply(raw));
}

/** Calls a command or shell service; rejects with the back end's error value. */
export async function call<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const reply = await send(cmd, args);
  if (!reply.ok) throw reply.error;
  return reply.value as T;
}

const listeners = new Map<string, Set<EventCallback>>();
const closeHandlers = new Set<CloseRequestHandler>();
const testHook = createTestHook();

function deliver(name: string, payload: unknown): void {
  testHook?.events.push({ name, payload });
  for (const cb of [...(listeners.get(name) ?? [])]) {
    try {
      cb(payload);
    } catch (e) {
      console.error(e);
    }
  }
  if (name === CLOSE_REQUESTED_EVENT) runCloseRequest();
}

// The shell holds the window open while the page listens for close requests,
// so every request must end in a destroy unless a handler takes it over.
function runCloseRequest(): void {
  if (closeHandlers.size === 0) return;
  let prevented = false;
  const event: CloseRequestEvent = { preventDefault: () => (prevented = true) };
  for (const handler of [...closeHandlers]) {
    try {
      handler(event);
    } catch (e) {
      console.error(e);
    }
  }
  if (!prevented) void send(SHELL.windowDestroy, {});
}

/** Subscribes to a named event; resolves with the function that unsubscribes. */
export function listen(name: string, cb: EventCallback): Promise<Unlisten> {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(cb);
  return Promise.resolve(() => {
    listeners.get(name)?.delete(cb);
  });
}

/** Registers a close-request handler; rejects when there is no window to attach to. */
export async function onCloseRequested(handler: CloseRequestHandler): Promise<Unlisten> {
  closeHandlers.add(handler);
  if (closeHandlers.size === 1) {
    try {
      await call(SHELL.listenClose, { listening: true });
    } catch (e) {
      closeHandlers.delete(handler);
      throw e;
    }
  }
  return () => {
    if (!closeHandlers.delete(handler) || closeHandlers.size > 0) return;
    call(SHELL.listenClose, { listening: false }).catch(() => {});
  };
}

function createTestHook(): TestHook | undefined {
  if (import.meta.env.VITE_QV_TEST !== "1") return undefined;
  const hook: TestHook = {
    invoke: (cmd, args = {}) => send(cmd, args),
    events: [],
    readyAt: Date.now(),
  };
  window.__QV_TEST__ = hook;
  return hook;
}

ipcGlobal().emit = deliver;
ipcGlobal().answer = answer;
