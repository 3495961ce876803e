// Explorer tree benchmark: in Chromium, against the built page and the mock
// shell, the time from the click that unfolds a folder to its rows drawn and
// painted, for a folder of 20,000 entries against one of 200 in the same run,
// and the work of one scroll step through the large folder.
// Targets: the large folder within 2× the small one; a scroll step under 16 ms.
// Run: node bench/explorer.mjs   (from ui/; builds dist/ first when it is stale)
import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { launchBrowser, openPage, serveDist } from "../tests/screens/harness.mjs";

const SMALL = 200;
const LARGE = 20_000;
const SAMPLES = 15;
const ROOT = "/bench";

execFileSync("node", [resolve(import.meta.dirname, "../tests/screens/ensure-build.mjs")], { stdio: "inherit" });

/**
 * Page script: list_dir answers with reply texts made once, as the shell hands
 * the page a reply text, so the stand-in's own work is not measured.
 */
function benchDisk({ root, sizes }) {
  const listings = { [root]: sizes.map((n) => ({ name: `folder-${n}`, path: `${root}/folder-${n}`, isDir: true })) };
  for (const n of sizes) {
    listings[`${root}/folder-${n}`] = Array.from({ length: n }, (_, i) => {
      const name = `file-${String(i + 1).padStart(5, "0")}.sql`;
      return { name, path: `${root}/folder-${n}/${name}`, isDir: false };
    });
  }
  const replies = Object.fromEntries(Object.entries(listings).map(([path, value]) => [path, JSON.stringify({ ok: true, value })]));
  const post = window.__mock.post;
  window.__mock.post = (message) =>
    message.cmd === "list_dir" && replies[message.args.path] ? new Promise((done) => setTimeout(() => done(replies[message.args.path]))) : post(message);
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95), max: s.at(-1) };
};
const fmt = ({ median, p95, max }) => `median ${median.toFixed(2)}  p95 ${p95.toFixed(2)}  max ${max.toFixed(2)}`;

const server = await serveDist();
const browser = await launchBrowser();
try {
  const settings = { load_settings: { value: { lastFolder: ROOT, formatter: {}, editor: {}, mcp: { enabled: false, port: 47100, token: null }, theme: "dark" } } };
  const handlers = { fn: benchDisk, arg: { root: ROOT, sizes: [SMALL, LARGE] } };
  const { page } = await openPage(browser, server.url, settings, handlers);
  await page.getByRole("treeitem", { name: `folder-${LARGE}` }).waitFor();

  const expandTimes = (n, samples) =>
    page.evaluate(
      async ({ n, samples, root }) => {
        const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
        const folder = `${root}/folder-${n}`;
        const row = () => document.querySelector(`[role=treeitem][aria-label="folder-${n}"]`);
        const drawn = () => document.querySelector('[role=treeitem][aria-label="file-00001.sql"]');
        const inDom = [];
        const painted = [];
        for (let i = 0; i < samples; i++) {
          await frame();
          let seenAt = 0;
          const seen = new Promise((done) => {
            const watch = new MutationObserver(() => {
              if (!drawn()) return;
              seenAt = performance.now();
              watch.disconnect();
              done();
            });
            watch.observe(document.querySelector("[role=tree]"), { childList: true, subtree: true });
          });
          const t0 = performance.now();
          row().click();
          await seen;
          await frame();
          inDom.push(seenAt - t0);
          painted.push(performance.now() - t0);
          // Fold it and let a change report forget its entries, so the next unfolding lists it afresh.
          row().click();
          window.__mock.emit("fs://changed", [folder]);
          await frame();
          await frame();
        }
        return { inDom, painted };
      },
      { n, samples, root: ROOT },
    );

  // Warm the engine up first, so the first size does not pay for compiling the page.
  await expandTimes(SMALL, 5);
  await expandTimes(LARGE, 3);
  const small = await expandTimes(SMALL, SAMPLES);
  const large = await expandTimes(LARGE, SAMPLES);

  const scroll = await page.evaluate(
    async ({ n, samples }) => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      document.querySelector(`[role=treeitem][aria-label="folder-${n}"]`).click();
      while (!document.querySelector('[role=treeitem][aria-label="file-00001.sql"]')) await frame();
      const tree = document.querySelector("[role=tree]");
      tree.scrollTop = tree.scrollHeight / 2;
      await frame();
      const sync = [];
      const toFrame = [];
      for (let i = 0; i < samples * 4; i++) {
        await frame();
        const t0 = performance.now();
        tree.scrollTop += 10 * 22;
        tree.dispatchEvent(new Event("scroll"));
        tree.querySelector("[role=treeitem]:last-child")?.getBoundingClientRect();
        sync.push(performance.now() - t0);
        await frame();
        toFrame.push(performance.now() - t0);
      }
      return { sync, toFrame };
    },
    { n: LARGE, samples: SAMPLES },
  );

  console.log(`explorer tree, ${SAMPLES} samples each (ms)`);
  console.log(`${String(SMALL).padStart(6)} entries  unfold  to rows drawn ${fmt(stats(small.inDom))}   to painted frame ${fmt(stats(small.painted))}`);
  console.log(`${String(LARGE).padStart(6)} entries  unfold  to rows drawn ${fmt(stats(large.inDom))}   to painted frame ${fmt(stats(large.painted))}`);
  const ratio = stats(large.painted).median / stats(small.painted).median;
  console.log(`ratio ${LARGE} / ${SMALL} to painted frame: ${ratio.toFixed(2)} (target ≤ 2)`);
  console.log(`${String(LARGE).padStart(6)} entries  scroll  render+layout ${fmt(stats(scroll.sync))}   to next frame ${fmt(stats(scroll.toFrame))}`);
  await page.close();
} finally {
  await browser.close();
  server.close();
}
