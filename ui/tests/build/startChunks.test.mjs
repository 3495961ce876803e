// What the window loads at start, read from the production build: the entry
// script named in index.html, the scripts it preloads and every script they
// import statically. The editor library is loaded after the page's first
// commands (a dynamic import); in what start loads it made the entry script
// four times larger and the window slower to be ready than a bare web view's.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, it } from "node:test";

const dist = resolve(import.meta.dirname, "../../dist");

/**
 * Names the editor library's core registers its services under: every editor
 * needs them, and nothing of the page's own says them.
 */
const EDITOR_LIBRARY = ["codeEditorService", "editorWorkerService"];

const script = (name) => readFileSync(join(dist, "assets", name), "utf8");

/** The scripts index.html loads: its module script and its module preloads, by file name. */
function startScripts(html) {
  const tags = [...html.matchAll(/<script[^>]*\bsrc="\/assets\/([^"]+\.js)"|<link[^>]*rel="modulepreload"[^>]*href="\/assets\/([^"]+\.js)"/g)];
  return tags.map((m) => m[1] ?? m[2]);
}

/** The scripts a chunk imports statically (`import … from "./x.js"`, `import "./x.js"`, `export … from`), not by `import()`. */
const staticImports = (code) => [...code.matchAll(/\b(?:from|import)\s*["']\.\/([^"']+\.js)["']/g)].map((m) => m[1]);

/** The scripts a chunk imports by `import("./x.js")`. */
const dynamicImports = (code) => [...code.matchAll(/\bimport\(\s*["']\.\/([^"']+\.js)["']\s*\)/g)].map((m) => m[1]);

/** Every script reached from `roots` through `next`, the roots included. */
function reached(roots, next) {
  const seen = new Set();
  const visit = (name) => {
    if (seen.has(name)) return;
    seen.add(name);
    next(script(name)).forEach(visit);
  };
  roots.forEach(visit);
  return [...seen];
}

describe("the scripts loaded at start", () => {
  it("hold nothing of the editor library, which the page loads later", () => {
    assert.ok(existsSync(join(dist, "index.html")), "no production build in ui/dist (npm run build)");
    const atStart = reached(startScripts(readFileSync(join(dist, "index.html"), "utf8")), staticImports);
    assert.ok(atStart.length > 0, "index.html names no script");
    const found = atStart.flatMap((name) => EDITOR_LIBRARY.filter((mark) => script(name).includes(mark)).map((mark) => `${name}: ${mark}`));
    assert.deepEqual(found, [], "the editor library in the scripts loaded at start");
    const later = reached(atStart.flatMap((name) => dynamicImports(script(name))), (code) => [...staticImports(code), ...dynamicImports(code)])
      .filter((name) => !atStart.includes(name));
    // The names still mark the library: a version that drops them must not let this pass unseen.
    for (const mark of EDITOR_LIBRARY) assert.ok(later.some((name) => script(name).includes(mark)), `"${mark}" is in no script loaded later`);
  });
});
