// Writes the page script of bench/startup.sh's scenario to standard output. The test build runs it in
// the page at the first command (QV_BENCH_SCRIPT); it reports each step as a line "[bench] <step>" of
// <steps file>, which it writes through the program's own write_text_file:
//   ready     the editor shows the first tab and the connections panel is drawn (start-up is over)
//   then it waits for <go file> to exist (the benchmark has read the memory), and as a person would:
//   makes an Autonomous Database connection to the stand-in at <ORDS URL> with the wizard, fills a table
//   of <rows> rows, opens a new tab, runs a query over the table, scrolls the grid until every row is
//   paged in, and closes the tab:
//   paged <n> ms   all rows were in the grid after n ms of paging
//   closed    the tab is gone and the first tab shows again
//   failed: <why>
//
//   node bench/startup_scenario.mjs <ORDS URL> <steps file> <go file> <rows>
import { pageToEnd } from "../ui/bench/anchors/probe.mjs";
import { pageScript } from "./page_bench.mjs";

const [url, stepsFile, goFile, rows] = process.argv.slice(2);

async function scenario(qv, stepsFile, url, goFile, rowCount) {
  const say = stepsTo(stepsFile);
  await startedUp(qv);
  await say("ready");
  await goGiven(qv, goFile);

  await benchTable(qv, url, rowCount);
  await newTabWith(qv, "select * from BENCH_ROWS", "BENCH_ROWS");
  await qv.press("button", "Run", () => document);

  const grid = () => document.querySelector("[role=grid][aria-label=Results]");
  await qv.waitFor("the first page", () => Number(grid()?.getAttribute("aria-rowcount")) > 1, 30000);
  const started = Date.now();
  await pageToEnd(grid(), rowCount);
  await say(`paged ${Date.now() - started} ms`);

  await closeLastTab(qv);
  await say("closed");
}

process.stdout.write(pageScript(scenario, [stepsFile, url, goFile, Number(rows)], [pageToEnd]));
