// What the file commands answer about folders and the clipboard. Every path
// is carried as lib/pathText says: send it back as it came, show it through
// `shownPath`; a `name` is already as shown.

/** One item of a folder, as list_dir answers it (folders first, then names by lower case). */
export type DirEntry = { name: string; path: string; isDir: boolean };

/** The clipboard's file list, and whether it is marked as a move. */
export type ClipboardFiles = { paths: string[]; cut: boolean };

/** What a paste created, and one text per item it skipped, naming the item and why. */
export type PasteResult = { created: string[]; failed: string[] };
