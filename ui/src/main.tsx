// Entry: restore the session before anything is drawn, then render.
import "@fontsource-variable/inter";
import "@fontsource-variable/jetbrains-mono";
// Sonner's own rules come in the style sheet too: its run-time <style> tag may be
// refused by the shell's content security policy.
import "sonner/dist/styles.css";
import "./index.css";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { appWindow, listen, opener } from "./bridge";
import { interceptExternalLinks } from "./bridge/links";
import { awaitEditorFromStart } from "./editor/editorComing";
import { keepKeyboardOrigin } from "./editor/keyboardReturn";
import { keepLateKeysInPlace, pressNoted, PRESS_NOTE_EVENT, type PressNote } from "./lib/lateKeys";
import { startDroppingClosedRuns } from "./run/runStore";
import { takeReloadToast } from "./session/reloadNotice";
import { takeStartToasts } from "./session/startNotices";
import { restoreSession, startSessionSaving } from "./session/sessionStart";

document.documentElement.classList.add("dark");
interceptExternalLinks(opener.openUrl);
// First, so that a late key is taken before any other listener sees it.
keepLateKeysInPlace(appWindow.keysHanded);
void listen(PRESS_NOTE_EVENT, (note) => pressNoted(note as PressNote));
awaitEditorFromStart();
keepKeyboardOrigin();
const reloaded = takeReloadToast();
const started = takeStartToasts();

void restoreSession().then((restored) => {
  startSessionSaving();
  startDroppingClosedRuns();
  createRoot(document.getElementById("root")!).render(<App restored={restored} reloaded={reloaded} started={started} />);
});
