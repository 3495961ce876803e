// Results grid benchmark: in Chromium, the time to lay out one further page
// appended to 1k, 10k and 100k loaded rows of 20 columns, and one scroll step,
// each measured synchronously (render + layout) and to the next painted frame.
// Target: flat across sizes, under 16 ms per frame at 100k rows.
// Run: node bench/grid.mjs   (from ui/; builds the bench page with Vite first)
import { createReadStream, existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { chromium } from "playwright-core";
import { build } from "vite";

const SIZES = [1_000, 10_000, 100_000];
const SAMPLES = 30;
const here = resolve(import.meta.dirname);

const out = await mkdtemp(join(tmpdir(), "qv-grid-bench-"));
await build({
  configFile: false,
  logLevel: "warn",
  root: join(here, "grid-page"),
  base: "./",
  plugins: [react(), tailwindcss()],
  build: { outDir: out, emptyOutDir: true },
});

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };
const server = createServer((req, res) => {
  const path = new URL(req.url, "http://x").pathname;
  const file = normalize(join(out, path === "/" ? "index.html" : path));
  if (!file.startsWith(out) || !existsSync(file)) return void res.writeHead(404).end();
  res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
  createReadStream(file).pipe(res);
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 600 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.querySelector("[role=grid]"));
  await page.evaluate(() => document.fonts.ready);

  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    return { median: at(0.5), p95: at(0.95), max: s.at(-1) };
  };
  const fmt = ({ median, p95, max }) => `median ${median.toFixed(2)}  p95 ${p95.toFixed(2)}  max ${max.toFixed(2)}`;

  // Warm the engine up first, so the first size does not pay for compiling the page.
  await page.evaluate(() => {
    window.bench.fill(500);
    for (let i = 0; i < 20; i++) window.bench.append();
    for (let i = 0; i < 20; i++) window.bench.scroll(5);
  });

  console.log(`results grid, 20 columns, pages of 20 rows, ${SAMPLES} samples each (ms)`);
  for (const size of SIZES) {
    const result = await page.evaluate(
      async ({ size, samples }) => {
        const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
        /** Runs `step` and also measures until the frame after it has been painted. */
        const measure = async (step) => {
          const sync = [];
          const toFrame = [];
          for (let i = 0; i < samples; i++) {
            await frame();
            const t0 = performance.now();
            sync.push(step());
            await frame();
            toFrame.push(performance.now() - t0);
          }
          return { sync, toFrame };
        };
        window.bench.fill(size);
        await frame();
        const append = await measure(() => window.bench.append());
        const el = document.querySelector("[role=grid]");
        el.scrollTop = el.scrollHeight / 2;
        el.dispatchEvent(new Event("scroll"));
        await frame();
        const scroll = await measure(() => window.bench.scroll(10));
        return { append, scroll, rows: window.bench.rows() };
      },
      { size, samples: SAMPLES },
    );
    console.log(`${String(size).padStart(7)} rows  append  render+layout ${fmt(stats(result.append.sync))}   to next frame ${fmt(stats(result.append.toFrame))}`);
    console.log(`${String(size).padStart(7)} rows  scroll  render+layout ${fmt(stats(result.scroll.sync))}   to next frame ${fmt(stats(result.scroll.toFrame))}`);
  }
} finally {
  await browser.close();
  server.close();
  await rm(out, { recursive: true, force: true });
}
