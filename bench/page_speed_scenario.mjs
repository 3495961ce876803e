// Writes the page script of bench/page_speed.sh's run of the program to standard output. The test build
// runs it in the page at the first command (QV_BENCH_SCRIPT); it reports each step as a line
// "[bench] <step>" of <steps file> and waits for the benchmark's go (a file <go prefix>.<step>) where the
// benchmark measures the anchors in turn; it measures as the anchor pages do (ui/bench/anchors/probe.mjs):
//   ready typing <lines> <width> <height> <keys of each round, comma-separated>
//                                            a new tab holds the benchmark's script of that many lines; the
//                                            editor's area, for the anchor; <keys> split into rounds
//   typed <lines> <round> <letters arrived so far> <each key's ms, comma-separated>
//                                            at the go typing.<lines>.<round>: <keys> keys typed at the end
//   ready paging <width> <height> <rows of each round, comma-separated> <editor width> <editor height>
//                                            the first page of a query over a table of <rows> rows on the
//                                            ORDS stand-in at <ORDS URL>; the grid's area; <rows> split
//                                            into rounds; the editor's area (at rest, for the anchor)
//   paged <round> <rows per second>          at the go paging.<round>: the grid scrolled page by page
//                                            until it holds that round's rows more
//   rest editor | rest outside               nothing runs from here, the editor focused for twice <rest>
//                                            and 20 seconds (the benchmark measures it in turns with the
//                                            anchor's), then the focus outside it for <rest> and 4 seconds
//                                            (at the go "rest")
//   done | failed: <why>
//
//   node bench/page_speed_scenario.mjs <ORDS URL> <steps file> <go prefix> <keys> <rows> <rest seconds> <lines>...
import { keyTimes, pageToEnd, painted, sqlScript, typeKeys } from "../ui/bench/anchors/probe.mjs";
import { pageScript } from "./page_bench.mjs";

const [url, stepsFile, goPrefix, keys, rows, rest, ...sizes] = process.argv.slice(2);

async function scenario(qv, stepsFile, url, goPrefix, keyCount, rowCount, restSeconds, sizes, rounds, pageRounds) {
  const say = stepsTo(stepsFile);
  const go = (step) => goGiven(qv, `${goPrefix}.${step}`);
  const box = (el) => `${Math.round(el.getBoundingClientRect().width)} ${Math.round(el.getBoundingClientRect().height)}`;
  await startedUp(qv);
  await qv.sleep(2000);

  for (const lines of sizes) {
    await newTabWith(qv, sqlScript(lines), "typed:");
    await qv.sleep(3000);
    await say(`ready typing ${lines} ${box(editorLines().closest(".monaco-editor"))} ${rounds.join(",")}`);
    // The letters after "typed: " as the editor's text area holds them (the text around the cursor): the
    // drawn lines are not in the text's order.
    const letters = () => document.querySelector(".monaco-editor textarea").value.match(/typed: ([a-z]*)/)?.[1]?.length ?? 0;
    const before = letters();
    for (let round = 1; round <= rounds.length; round++) {
      await go(`typing.${lines}.${round}`);
      const times = await typeKeys(rounds[round - 1]);
      await painted();
      const arrived = letters() - before;
      await say(`typed ${lines} ${round} ${arrived} ${keyTimes(times)}`);
    }
    await closeLastTab(qv);
  }

  await benchTable(qv, url, rowCount);
  await newTabWith(qv, "select * from BENCH_ROWS", "BENCH_ROWS");
  await qv.press("button", "Run", () => document);
  const grid = () => document.querySelector("[role=grid][aria-label=Results]");
  await qv.waitFor("the first page", () => Number(grid()?.getAttribute("aria-rowcount")) > 1, 30000);
  await qv.sleep(1000);
  await say(`ready paging ${box(grid())} ${pageRounds.join(",")} ${box(editorLines().closest(".monaco-editor"))}`);
  let shown = 0;
  for (let round = 1; round <= pageRounds.length; round++) {
    shown += pageRounds[round - 1];
    await go(`paging.${round}`);
    await say(`paged ${round} ${(await pageToEnd(grid(), shown)).toFixed(1)}`);
  }

  await go("rest");
  await qv.focusEditor();
  await qv.sleep(2000);
  await say("rest editor");
  // The benchmark measures this rest and the anchor's in turns, with a second between turns.
  await qv.sleep((2 * restSeconds + 20) * 1000);
  document.activeElement?.blur();
  await qv.sleep(2000);
  await say("rest outside");
  await qv.sleep((restSeconds + 4) * 1000);
  await say("done");
}

// `total` split into rounds of about `each`.
function inRounds(total, each) {
  const count = Math.max(1, Math.round(total / each));
  return Array.from({ length: count }, (_, i) => Math.floor((total * (i + 1)) / count) - Math.floor((total * i) / count));
}
// Keys in rounds of about twenty; rows in rounds of about 500, each a few seconds on either side, so a
// change in the machine's load between the sides' turns weighs little.
const keyCount = Number(keys);
process.stdout.write(pageScript(scenario, [stepsFile, url, goPrefix, keyCount, Number(rows), Number(rest),
  sizes.map(Number), inRounds(keyCount, 20), inRounds(Number(rows), 500)], [sqlScript, painted, typeKeys, keyTimes, pageToEnd]));
