// Builds dist/ when it is missing or older than any of its sources, so the
// screen tests always drive the page as it is now.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { join, resolve } from "node:path";

const ui = resolve(import.meta.dirname, "../..");
const sources = ["src", "public", "index.html", "vite.config.ts", "tsconfig.json", "package-lock.json"];

function newest(path) {
  if (!existsSync(path)) return 0;
  const st = statSync(path);
  if (!st.isDirectory()) return st.mtimeMs;
  return Math.max(0, ...readdirSync(path).map((name) => newest(join(path, name))));
}

const built = join(ui, "dist/index.html");
const stale = !existsSync(built) || Math.max(...sources.map((s) => newest(join(ui, s)))) > statSync(built).mtimeMs;
if (stale) execFileSync("npm", ["run", "build"], { cwd: ui, stdio: "inherit" });
