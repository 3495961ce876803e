// The window close: the first request is held until the session is flushed,
// then the window is destroyed; a further request meanwhile closes at once.
import { warn, WARN } from "../lib/consoleWarnings";

type CloseRequest = { preventDefault(): void };

export type CloseFlowDeps = {
  onCloseRequested: (handler: (event: CloseRequest) => void) => Promise<unknown>;
  destroy: () => Promise<unknown>;
  close: () => Promise<unknown>;
  flush: () => Promise<void>;
};

export function installCloseFlow(deps: CloseFlowDeps): Promise<void> {
  let closing = false;
  const finish = async () => {
    await deps.flush();
    try {
      await deps.destroy();
    } catch (e) {
      warn(WARN.windowClose, e);
      deps.close().catch(() => {});
    }
  };
  const onRequest = (event: CloseRequest) => {
    if (closing) return; // not prevented: the window closes at once
    closing = true;
    event.preventDefault();
    void finish();
  };
  // Without a window the session is saved by its timer only.
  return deps.onCloseRequested(onRequest).then(
    () => undefined,
    (e) => warn(WARN.noWindow, e),
  );
}
