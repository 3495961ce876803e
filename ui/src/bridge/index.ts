// The page's whole view of the native shell: commands (their table is
// ./commands), events, native dialogs, the window and the system opener.
// Everything goes through ./transport.
import { call, listen, onCloseRequested, SHELL, type Unlisten } from "./transport";

export { listen, CLOSE_REQUESTED_EVENT, type Unlisten, type CloseRequestEvent } from "./transport";
export { errorText } from "./errorText";
export { invoke, type CommandArgs, type CommandName, type CommandResult, type Commands, type ColumnInfo, type MetadataStatus, type TableMeta } from "./commands";

/**
 * Subscribes for the lifetime of a component: the returned function may run
 * before the registration has completed, in which case it unsubscribes as
 * soon as it does.
 */
export function subscribe(name: string, cb: (payload: unknown) => void): () => void {
  let disposed = false;
  let unlisten: Unlisten | null = null;
  listen(name, cb).then((un) => (disposed ? un() : (unlisten = un)));
  return () => {
    disposed = true;
    unlisten?.();
  };
}

export type FileFilter = { name: string; extensions: string[] };

export const dialog = {
  /** A folder, or null when the dialog was cancelled; it opens at `defaultPath` when given. */
  pickFolder: (opts: { title?: string; defaultPath?: string } = {}) => call<string | null>(SHELL.dialogFolder, opts),
  pickFile: (opts: { title?: string; filters?: FileFilter[] } = {}) =>
    call<string | null>(SHELL.dialogOpen, opts),
  pickSaveFile: (opts: { title?: string; defaultPath?: string; filters?: FileFilter[] } = {}) =>
    call<string | null>(SHELL.dialogSave, opts),
  message: (opts: { title?: string; message: string; kind?: "info" | "warning" | "error" }) =>
    call<null>(SHELL.dialogMessage, opts),
  ask: (opts: { title?: string; message: string }) => call<boolean>(SHELL.dialogAsk, opts),
  /** OK and Cancel; `okLabel` names the OK button by what it does ("Overwrite"). */
  confirm: (opts: { title?: string; message: string; okLabel?: string }) => call<boolean>(SHELL.dialogConfirm, opts),
};

export const appWindow = {
  onCloseRequested,
  /** Closes the window without another close request. */
  destroy: () => call<null>(SHELL.windowDestroy),
  close: () => call<null>(SHELL.windowClose),
  /**
   * Why the shell loaded this page again, when the page before it stopped
   * (null otherwise); the shell tells it once.
   */
  takeReloadNotice: () => call<{ cause: string } | null>(SHELL.reloadNotice),
  /** How many key presses the window has handed this page (see lib/lateKeys). */
  keysHanded: () => call<number>(SHELL.keysHanded),
};

export const opener = {
  openUrl: (url: string) => call<null>(SHELL.openUrl, { url }),
  reveal: (path: string) => call<null>(SHELL.reveal, { path }),
};

export const clipboard = {
  /** The clipboard's text, read by the shell (the web view gates the page's own reads); null when it holds none. */
  readText: () => call<string | null>(SHELL.clipboardText),
};
