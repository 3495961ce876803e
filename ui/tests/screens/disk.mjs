// A page handler for the screen tests: a back end with a small disk of its
// own behind the explorer's commands, so listing, creating, renaming,
// deleting, the clipboard's file list, paste, the folder watch and the
// file-name search agree with each other. window.__disk scripts what the real
// back end may do besides: fail a command, let a file vanish behind the
// page's back, change a folder as another program would, hold the index in
// its building phase, or fill a folder with thousands of entries.

/** The page script; `paths` are the folders (ending in "/") and files that exist at the start. */
function installDisk(paths) {
  const items = new Map(); // path -> isDir
  const parentOf = (p) => p.slice(0, p.lastIndexOf("/")) || "/";
  const nameOf = (p) => p.slice(p.lastIndexOf("/") + 1);
  const join = (dir, name) => (dir.endsWith("/") ? dir + name : `${dir}/${name}`);
  const addWithParents = (p, isDir) => {
    for (let at = p.indexOf("/", 1); at !== -1; at = p.indexOf("/", at + 1)) items.set(p.slice(0, at), true);
    items.set(p, isDir);
  };
  for (const p of paths) addWithParents(p.replace(/\/$/, ""), p.endsWith("/"));
  const below = (dir) => [...items.keys()].filter((p) => p.startsWith(dir === "/" ? "/" : `${dir}/`) && p !== dir);

  const failures = {}; // cmd -> { error, times }
  const state = { clipboard: { paths: [], cut: false }, watched: null, watchEvents: true, indexingAnswers: 0, partial: false };
  const failed = (cmd) => {
    const f = failures[cmd];
    if (!f || f.times === 0) return null;
    f.times -= 1;
    return { error: f.error };
  };
  const emitChange = (folders) => {
    if (!state.watched || !state.watchEvents) return;
    const inside = folders.filter((f) => f === state.watched || f.startsWith(`${state.watched}/`));
    if (inside.length) setTimeout(() => window.__mock.emit("fs://changed", inside), 30);
  };
  const exists = "A file or folder with that name already exists";
  const missing = (p) => ({ error: `${p}: No such file or directory (os error 2)` });

  const commands = {
    list_dir: ({ path }) => {
      if (items.get(path) !== true) return missing(path);
      const entries = below(path)
        .filter((p) => parentOf(p) === path)
        .map((p) => ({ name: nameOf(p), path: p, isDir: items.get(p) }))
        .sort((a, b) => (a.isDir !== b.isDir ? (a.isDir ? -1 : 1) : a.name.toLowerCase() < b.name.toLowerCase() ? -1 : 1));
      return { value: entries };
    },
    create_file: ({ path }) => create(path, false),
    create_dir: ({ path }) => create(path, true),
    rename_path: ({ from, to }) => {
      if (!items.has(from)) return missing(from);
      if (items.has(to)) return { error: exists };
      for (const p of [from, ...below(from)]) {
        const isDir = items.get(p);
        items.delete(p);
        items.set(to + p.slice(from.length), isDir);
      }
      emitChange([parentOf(from), parentOf(to)]);
      return { value: null };
    },
    delete_path: ({ path }) => {
      if (!items.has(path)) return missing(path);
      for (const p of [path, ...below(path)]) items.delete(p);
      emitChange([parentOf(path)]);
      return { value: null };
    },
    clipboard_files: () => ({ value: state.clipboard }),
    clipboard_copy_files: ({ paths, cut }) => {
      if (!paths.length) return { error: "Nothing to copy" };
      state.clipboard = { paths, cut };
      return { value: null };
    },
    paste_files: ({ destDir }) => {
      if (!state.clipboard.paths.length) return { error: "The clipboard has no files on it" };
      if (items.get(destDir) !== true) return { error: `${destDir} is not a folder` };
      const created = [];
      const skipped = [];
      for (const src of state.clipboard.paths) {
        const name = nameOf(src);
        if (!items.has(src)) skipped.push(`${name}: no longer exists`);
        else if (destDir === src || destDir.startsWith(`${src}/`)) skipped.push(`${name}: can't be pasted into itself`);
        else {
          let target = join(destDir, name);
          for (let n = 2; items.has(target); n++) target = join(destDir, name.replace(/(\.[^.]*)?$/, ` (${n})$1`));
          for (const p of [src, ...below(src)]) items.set(target + p.slice(src.length), items.get(p));
          if (state.clipboard.cut) for (const p of [src, ...below(src)]) items.delete(p);
          created.push(target);
        }
      }
      if (state.clipboard.cut && created.length) state.clipboard = { paths: [], cut: false };
      emitChange([destDir]);
      return { value: { created, failed: skipped } };
    },
    watch_folder: ({ path }) => {
      state.watched = path;
      return { value: null };
    },
    unwatch_folder: () => {
      state.watched = null;
      return { value: null };
    },
    search_paths: ({ root, query, limit }) => {
      if (items.get(root) !== true) return { error: `${root} is not a folder` };
      const words = query.toLowerCase().split(/\s+/).filter(Boolean);
      const indexing = state.indexingAnswers > 0;
      if (indexing) state.indexingAnswers -= 1;
      const all = below(root).filter((p) => words.length && words.every((w) => p.slice(root.length).toLowerCase().includes(w)));
      const hits = all.slice(0, limit).map((p) => ({ name: nameOf(p), path: p, isDir: items.get(p) }));
      return { value: { hits, truncated: all.length > limit, indexing, partial: state.partial, indexed: below(root).length } };
    },
    invalidate_search_index: () => ({ value: null }),
  };
  function create(path, isDir) {
    if (items.has(path)) return { error: exists };
    if (items.get(parentOf(path)) !== true) return missing(parentOf(path));
    items.set(path, isDir);
    emitChange([parentOf(path)]);
    return { value: null };
  }
  for (const [cmd, answer] of Object.entries(commands)) window.__mock.handle(cmd, (args) => failed(cmd) ?? answer(args));

  window.__disk = {
    state,
    has: (p) => items.has(p),
    /** The next `times` calls of `cmd` fail with `error` (Infinity: every call). */
    fail: (cmd, error, times = 1) => (failures[cmd] = { error, times }),
    /** Changes the disk without telling the page, as when a file vanishes behind its back. */
    remove: (p) => [p, ...below(p)].forEach((x) => items.delete(x)),
    /** Another program adds an item; the watch reports its folder. */
    add: (p, isDir = false) => (addWithParents(p, isDir), emitChange([parentOf(p)])),
    /** A folder of `n` files named file-00001.sql … */
    fill: (dir, n) => {
      items.set(dir, true);
      for (let i = 1; i <= n; i++) items.set(`${dir}/file-${String(i).padStart(5, "0")}.sql`, false);
    },
  };
}

/** A handler script for screens.open(): the disk with these folders ("…/") and files. */
export const disk = (paths) => ({ fn: installDisk, arg: paths });

/** The settings of a back end whose last folder is `root`. */
export const withLastFolder = (root) => ({
  load_settings: {
    value: { lastFolder: root, formatter: {}, editor: { autoAlias: true }, mcp: { enabled: false, port: 47100, token: null }, theme: "dark" },
  },
});
