/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The native shell serves dist/ from its own scheme, so the page must be one
// document, one module script and one style sheet under /assets/, with nothing
// fetched from the network.
export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss()],
  // Scripts in plain ASCII: the engine keeps a script's text as one byte per character only when every
  // character fits in one, and a handful of others in the editor's 3.6 MB bundle doubled it in memory.
  esbuild: { charset: "ascii" },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
