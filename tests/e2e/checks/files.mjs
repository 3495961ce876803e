// The explorer's file commands through the real program: a folder listed, an item created, renamed and
// deleted; files copied in the program and read by another program from the desktop's clipboard; and a
// list put there by another program pasted into a folder.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ok, requireTool, tool } from "./support.mjs";

const exists = "A file or folder with that name already exists";

// What `xclip` reads from the clipboard in one target.
const clipboardAs = (target) => tool("xclip", ["-o", "-selection", "clipboard", "-t", target], { timeout: 5000 }).toString();

// Puts `data` on the clipboard as `target` from another program; it stays there until something else
// takes the clipboard.
function offerWithXclip(target, data) {
  requireTool("xclip");
  const child = spawn("xclip", ["-i", "-quiet", "-selection", "clipboard", "-t", target], { stdio: ["pipe", "ignore", "ignore"] });
  child.stdin.end(data);
  return child;
}

export async function fileChecks({ check, invoke, expectEqual, dataDir }) {
  const root = join(dataDir, "explorer");
  mkdirSync(join(root, "Zeta"), { recursive: true });
  writeFileSync(join(root, "b.sql"), "select 1 from dual");
  writeFileSync(join(root, "A.txt"), "a");

  await check("a folder is listed, and items are created, renamed and deleted", async () => {
    const listed = await ok(invoke, "list_dir", { path: root });
    expectEqual(listed.map((e) => [e.name, e.isDir]), [["Zeta", true], ["A.txt", false], ["b.sql", false]], "listing");
    expectEqual(listed[0].path, join(root, "Zeta"), "entry path");

    expectEqual(await ok(invoke, "create_dir", { path: join(root, "new") }), null, "create_dir");
    expectEqual(await ok(invoke, "create_file", { path: join(root, "new", "q.sql") }), null, "create_file");
    expectEqual(await invoke("create_file", { path: join(root, "b.sql") }), { ok: false, error: exists }, "existing");
    expectEqual(readFileSync(join(root, "b.sql"), "utf8"), "select 1 from dual", "untouched");
    expectEqual(await ok(invoke, "rename_path", { from: join(root, "new"), to: join(root, "renamed") }), null, "rename");
    if (!existsSync(join(root, "renamed", "q.sql"))) throw new Error("the renamed folder lost its file");
    expectEqual(await ok(invoke, "delete_path", { path: join(root, "renamed"), isDir: true }), null, "delete");
    expectEqual(
      await invoke("list_dir", { path: join(root, "renamed") }),
      { ok: false, error: "No such file or directory (os error 2)" },
      "listing a deleted folder",
    );
  });

  await check("files copied in the program are read from the clipboard by another program", async () => {
    const paths = [join(root, "b.sql"), join(root, "Zeta")];
    expectEqual(await ok(invoke, "clipboard_copy_files", { paths, cut: false }), null, "clipboard_copy_files");
    const uris = paths.map((p) => "file://" + p.split("/").map(encodeURIComponent).join("/"));
    expectEqual(clipboardAs("x-special/gnome-copied-files"), ["copy", ...uris].join("\n"), "GNOME's list");
    expectEqual(clipboardAs("text/uri-list"), uris.map((u) => u + "\r\n").join(""), "URI list");
    expectEqual(await ok(invoke, "clipboard_files", {}), { paths, cut: false }, "read back in the program");
    expectEqual(await invoke("clipboard_copy_files", { paths: [], cut: true }), { ok: false, error: "Nothing to copy" }, "empty");
  });

  await check("a list cut in another program is pasted and the clipboard cleared", async () => {
    const source = join(root, "from-elsewhere.sql");
    writeFileSync(source, "moved");
    const dest = join(root, "Zeta");
    const xclip = offerWithXclip("x-special/gnome-copied-files", `cut\nfile://${source}`);
    try {
      await new Promise((r) => setTimeout(r, 300));
      expectEqual(await ok(invoke, "clipboard_files", {}), { paths: [source], cut: true }, "the cut list");
      const result = await ok(invoke, "paste_files", { destDir: dest });
      expectEqual(result, { created: [join(dest, "from-elsewhere.sql")], failed: [] }, "paste result");
      expectEqual(readFileSync(join(dest, "from-elsewhere.sql"), "utf8"), "moved", "moved file");
      expectEqual(await ok(invoke, "clipboard_files", {}), { paths: [], cut: false }, "cleared after the cut");
      expectEqual(await invoke("paste_files", { destDir: dest }), { ok: false, error: "The clipboard has no files on it" }, "again");
    } finally {
      xclip.kill();
    }
  });
}
