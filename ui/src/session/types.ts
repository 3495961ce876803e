// Editor tabs as the page keeps them, and the session records that travel
// through load_session and save_session.

export type BindParam = {
  /** Page-local; never stored. */
  id: string;
  name: string;
  value: string;
  paramType: string;
  format: string | null;
};

export type StoredParam = Omit<BindParam, "id">;

export type EditorTab = {
  id: string;
  title: string;
  sql: string;
  dirty: boolean;
  filePath?: string;
  encoding?: string;
  /** The version of the file the tab last read or wrote (see write_text_file); kept in the session, so a dirty tab's next run compares with it too. */
  stamp?: string;
  /** The tab's file is no longer on disk (deleted in the explorer or by another program, or gone at restore). */
  gone?: true;
  /** Why a text was not read at restore (too large): its file's, or its own unsaved text, set aside. A file's tab then names no version of it, so Save asks first. */
  unread?: string;
  /** Its own unsaved texts that a start set aside, kept in the session until the tab is saved to a file or closed. */
  setAside?: SetAside[];
  params: BindParam[];
  /** Page-local: parameter values were typed since the tab was opened or last saved (they live in the session only). */
  valuesTyped?: true;
};

/** A tab's own unsaved text that a start did not read whole: why (a key the back end words), and where it is kept. */
export type SetAside = { reason: string; path: string; inPlace: boolean };

/** One tab as save_session stores it. */
export type SavedTab = {
  id: string;
  title: string;
  filePath: string | null;
  dirty: boolean;
  encoding: string | null;
  params: StoredParam[];
  viewState: unknown;
  /** The tab's file was found gone; kept until the tab is saved to a file again. */
  gone: boolean;
  /** The tab's file was not read at restore; kept while its text is not the file's. */
  unread: boolean;
  /** The version of its file the tab last read or wrote; null without one. */
  stamp: string | null;
  setAside: SetAside[];
};

/**
 * One tab as load_session restores it: its text, whether its file is gone, the version of its file found,
 * and why its file was not read (null when it was, or when it has none).
 */
export type RestoredTab = Omit<SavedTab, "unread" | "setAside"> & {
  sql: string;
  detached: boolean;
  stamp: string | null;
  /** Why a text was not read at start, every text set aside named; null when all was read. */
  unread: string | null;
  setAside?: SetAside[];
};

/** From a storage key to a JSON text; the editor/results split keeps its sizes here. */
export type SplitLayoutMap = Record<string, string>;

export type SavedSession = {
  tabs: SavedTab[];
  activeTabId: string | null;
  layout: SplitLayoutMap;
  sidebarOpen: boolean | null;
};

/** `recovered`: session.json did not read, and the tabs are its buffers, each unsaved and bound to no file. */
export type RestoredSession = Omit<SavedSession, "tabs"> & { tabs: RestoredTab[]; dropped: string[]; recovered: boolean };
