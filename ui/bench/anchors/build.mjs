// Builds the anchor pages beside this file into <out folder> with the page's own Vite and plugins.
//   node bench/anchors/build.mjs <out folder>      (from ui/)
import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { build } from "vite";

const here = resolve(import.meta.dirname);
await build({
  configFile: false,
  logLevel: "warn",
  root: here,
  base: "./",
  plugins: [react()],
  build: {
    outDir: resolve(process.argv[2]),
    emptyOutDir: true,
    chunkSizeWarningLimit: 8192,
    rollupOptions: { input: { editor: resolve(here, "editor.html"), grid: resolve(here, "grid.html") } },
  },
});
