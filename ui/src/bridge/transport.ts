// The only module that knows how the page reaches the native shell: calls go
// out through WebKit's script message handler "qv" and come back as a JSON
// reply text; events come in through window.__QV_IPC__.emit. Swapping the
// shell means swapping this file.

export type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };
export type EventCallback = (payload: unknown) => void;
export type Unlisten = () => void;
export type CloseRequestEvent = { preventDefault(): void };
export type CloseRequestHandler = (event: CloseRequestEvent) => void;

type MessageHandler = { postMessage(message: unknown): Promise<unknown> };
type IpcGlobal = { key?: string; emit?: (name: string, payload?: unknown) => void };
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

async function send(cmd: string, args: Record<string, unknown>): Promise<Reply> {
  const handler = window.webkit?.messageHandlers?.qv;
  if (!handler) return { ok: false, error: NO_SHELL };
  try {
    return decodeReply(await handler.postMessage({ key: ipcGlobal().key ?? "", cmd, args }));
  } catch (e) {
    // The shell refuses a message outright (for example a wrong key) by
    // rejecting the post; that text is the error of the call.
    return { ok: false, error: rejectionText(e) };
  }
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
