// Writes the page script of bench/page_speed.sh's run of the program to standard output. The test build
// runs it in the page at the first command (QV_BENCH_SCRIPT); it reports each step as a line
// "[bench] <step>" of <steps file> and waits for the benchmark's go (a file <go prefix>.<step>) where the
// benchmark measures the anchors in turn; it measures as the anchor pages do (ui/bench/anchors/probe.mjs):
//   ready typing <lines> <at> <width> <height> <keys of each round, comma-separated>
//                                            a new tab holds the benchmark's script of that many lines, the
//                                            cursor at its end or in its middle (<at>: end, middle); the
//                                            editor's area, for the anchor; <keys> split into rounds
//   typed <lines> <at> <round> <letters arrived so far> <each key's ms, comma-separated>
//                                            at the go typing.<lines>.<at>.<round>: <keys> keys typed there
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
//   node bench/page_speed_scenario.mjs <ORDS URL> <steps file> <go prefix> <keys> <rows> <rest seconds> <places> <lines>...
//   (<places>: where the keys go, "end", "middle" or both comma-separated)
import { keyTimes, pageToEnd, painted, sqlScript, typeKeys, typingPlace } from "../ui/bench/anchors/probe.mjs";
import { pageScript } from "./page_bench.mjs";

const [url, stepsFile, goPrefix, keys, rows, rest, places, ...sizes] = process.argv.slice(2);

async function scenario(qv, stepsFile, url, goPrefix, keyCount, rowCount, restSeconds, places, sizes, rounds, pageRounds) {
  const say = stepsTo(stepsFile);
  const go = (step) => goGiven(qv, `${goPrefix}.${step}`);
  const box = (el) => `${Math.round(el.getBoundingClientRect().width)} ${Math.round(el.getBoundingClientRect().height)}`;
  await startedUp(qv);
  await qv.sleep(2000);

  for (const [lines, at] of sizes.flatMap((lines) => places.map((at) => [lines, at]))) {
    await newTabTypingAt(qv, lines, at);
    await qv.sleep(3000);
    await say(`ready typing ${lines} ${at} ${box(editorLines().closest(".monaco-editor"))} ${rounds.join(",")}`);
    // The letters after "typed: " as the editor's text area holds them (the text around the cursor): the
    // drawn lines are not in the text's order.
    const letters = () => document.querySelector(".monaco-editor textarea").value.match(/typed: ([a-z]*)/)?.[1]?.length ?? 0;
    const before = letters();
    for (let round = 1; round <= rounds.length; round++) {
      await go(`typing.${lines}.${at}.${round}`);
      const times = await typeKeys(rounds[round - 1]);
      await painted();
      const arrived = letters() - before;
      await say(`typed ${lines} ${at} ${round} ${arrived} ${keyTimes(times)}`);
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

/**
 * A new tab holding the script of `lines` lines with the cursor where the keys go (`at`): the text
 * after that place is pasted first, then the text before it at the text's start (Ctrl+Home).
 */
async function newTabTypingAt(qv, lines, at) {
  const text = sqlScript(lines, at);
  const place = typingPlace(text);
  if (place === text.length) return newTabWith(qv, text, "typed:");
  await newTabWith(qv, text.slice(place), "order by");
  const init = { key: "Home", code: "Home", keyCode: 36, ctrlKey: true, bubbles: true, cancelable: true };
  document.activeElement.dispatchEvent(new KeyboardEvent("keydown", init));
  await pasteText(qv, text.slice(0, place), "typed:");
  // The editor's text area holds the text around the cursor, selected at the cursor.
  const area = document.querySelector(".monaco-editor textarea");
  if (!area.value.slice(area.selectionEnd).startsWith("';")) throw new Error("the cursor is not in the text's middle");
}

// `total` split into rounds of about `each`.
function inRounds(total, each) {
  const count = Math.max(1, Math.round(total / each));
  return Array.from({ length: count }, (_, i) => Math.floor((total * (i + 1)) / count) - Math.floor((total * i) / count));
}
// Keys in rounds of about twenty; rows in rounds of about 500, each a few seconds on either side, so a
// change in the machine's load between the sides' turns weighs little.
const keyCount = Number(keys);
process.stdout.write(pageScript(scenario, [stepsFile, url, goPrefix, keyCount, Number(rows), Number(rest), places.split(","),
  sizes.map(Number), inRounds(keyCount, 20), inRounds(Number(rows), 500)], [sqlScript, typingPlace, newTabTypingAt, painted, typeKeys, keyTimes, pageToEnd]));
