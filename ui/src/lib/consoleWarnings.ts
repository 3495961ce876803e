// Failures the user can't act on go to the developer console only, each with
// its fixed opening followed by the error.
export const WARN = {
  sessionRestore: "Couldn't restore the last session:",
  sessionSave: "Couldn't save the session:",
  layoutLoad: "Couldn't load the shell layout:",
  layoutSave: "Couldn't save the shell layout:",
  themeLoad: "Couldn't load the theme:",
  themeSave: "Couldn't save the theme:",
  windowClose: "Couldn't close the window; falling back:",
  noWindow: "No window to flush the session on:",
  editorSettingsLoad: "Couldn't load editor settings:",
  formatterSave: "Couldn't save formatter settings:",
  editorSave: "Couldn't save editor settings:",
  watchFolder: "Couldn't watch folder:",
  reloadNotice: "Couldn't ask whether the page was reloaded:",
  startNotices: "Couldn't ask what this start has to tell:",
} as const;

export type WarnOpening = (typeof WARN)[keyof typeof WARN];

export function warn(opening: WarnOpening, error: unknown): void {
  console.warn(opening, error);
}
