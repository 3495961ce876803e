// The file-name search and the folder watch through the real program: the first search starts the
// index and answers `indexing`, later ones find the files; a watched folder's new file arrives as
// "fs://changed" among the page's events.
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ok, until } from "./support.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function fileSearchChecks({ check, driver, invoke, expectEqual }) {
  const root = mkdtempSync(join(tmpdir(), "qv-e2e-files-"));
  try {
    mkdirSync(join(root, "src"));
    writeFileSync(join(root, "src", "main.rs"), "fn main() {}\n");
    writeFileSync(join(root, "readme.md"), "# readme\n");

    await check("search_paths answers indexing first, then hits", async () => {
      const first = await ok(invoke, "search_paths", { root, query: "main", limit: 200 });
      expectEqual(first, { hits: [], truncated: false, indexing: true, partial: false, indexed: 0 }, "first answer");
      const later = await until("the index", async () => {
        const answer = await ok(invoke, "search_paths", { root, query: "main", limit: 200 });
        return !answer.indexing && answer;
      });
      expectEqual(later.hits, [{ name: "main.rs", path: join(root, "src", "main.rs"), isDir: false }], "hits");
      expectEqual(later.indexed, 3, "indexed");
      expectEqual(await invoke("invalidate_search_index", {}), { ok: true, value: null }, "invalidate");
    });

    await check("a watched folder's new file arrives as fs://changed", async () => {
      expectEqual(await invoke("watch_folder", { path: root }), { ok: true, value: null }, "watch_folder");
      // The subtree's watches are added in the background: write until a report names src.
      const named = await until("fs://changed for src", async () => {
        writeFileSync(join(root, "src", `new-${Date.now()}.rs`), "\n");
        await sleep(300);
        return driver.inPage(`return window.__QV_TEST__.events.filter((e) => e.name === "fs://changed")
          .some((e) => JSON.stringify(e.payload).includes(args[0]));`, join(root, "src"));
      });
      expectEqual(named, true, "reported");
      expectEqual(await invoke("unwatch_folder", {}), { ok: true, value: null }, "unwatch_folder");
    });
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}
