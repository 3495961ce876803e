// Writes the page script of bench/page_speed.sh's run of the program to standard output. The test build
// runs it in the page at the first command (QV_BENCH_SCRIPT); it reports each step as a line
// "[bench] <step>" of <steps file>, through the program's own write_text_file, and measures as the anchor
// pages do (ui/bench/anchors/probe.mjs):
//   size <width> <height> <width> <height>   the editor's area and the grid's, for the anchors
//   typing <lines> <median ms> <p90 ms> <letters that arrived>   keys typed at the end of a new tab
//                                            holding the benchmark's script of that many lines
//   paging <rows per second>                 a query over a table of <rows> rows on the ORDS stand-in at
//                                            <ORDS URL>, its grid scrolled to the end page by page
//   rest editor | rest outside               nothing runs for <rest> seconds from here, the editor focused
//                                            or the focus outside it
//   done | failed: <why>
//
//   node bench/page_speed_scenario.mjs <ORDS URL> <steps file> <keys> <rows> <rest seconds> <lines>...
import { pageToEnd, painted, spread, sqlScript, typeKeys } from "../ui/bench/anchors/probe.mjs";
import { PREFIX } from "../tests/e2e/checks/ui_workbench.mjs";

const [url, stepsFile, keys, rows, rest, ...sizes] = process.argv.slice(2);

async function scenario(qv, probe, url, stepsFile, keyCount, rowCount, restSeconds, sizes) {
  let steps = "";
  const say = (step) => {
    steps += `[bench] ${step}\n`;
    return window.__QV_TEST__.invoke("write_text_file", { path: stepsFile, contents: steps, encoding: "UTF-8" });
  };
  const invoke = async (cmd, args) => {
    const reply = await window.__QV_TEST__.invoke(cmd, args);
    if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.error)}`);
    return reply.value;
  };
  const tabs = () => document.querySelectorAll("[role=tablist][aria-label='Query tabs'] [role=tab]");
  const editorShown = () => document.querySelector("[data-region=Editor] .monaco-editor .view-lines");
  const paste = (text) => {
    const data = new DataTransfer();
    data.setData("text/plain", text);
    document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  };
  const newTabWith = async (text, shows) => {
    const before = tabs().length;
    await qv.press("button", "New query", () => document);
    await qv.waitFor("the new tab", () => tabs().length === before + 1 && editorShown());
    await qv.focusEditor();
    paste(text);
    await qv.waitFor("the text in the editor", () => qv.text(editorShown()).includes(shows), 60000);
  };
  const closeLastTab = async () => {
    const all = tabs();
    await qv.press("button", `Close ${all[all.length - 1].textContent.trim()}`, () => document);
    await qv.waitFor("the tab gone", () => tabs().length === all.length - 1);
  };
  const box = (el) => `${Math.round(el.getBoundingClientRect().width)} ${Math.round(el.getBoundingClientRect().height)}`;
  try {
    await qv.waitFor("the editor and the connections panel", () =>
      editorShown() && tabs().length === 1 && document.querySelector("section[aria-label=Connections]"), 60000);
    await qv.sleep(2000);

    for (const lines of sizes) {
      await newTabWith(probe.sqlScript(lines), "typed:");
      await qv.sleep(3000);
      const shownText = () => qv.text(editorShown());
      const times = await probe.typeKeys(keyCount);
      await probe.painted();
      const { median, p90 } = probe.spread(times);
      const arrived = (shownText().match(/typed: ([a-z]*)/)?.[1] ?? "").length;
      await say(`typing ${lines} ${median.toFixed(1)} ${p90.toFixed(1)} ${arrived}`);
      await closeLastTab();
    }

    const nickname = "Bench ORDS";
    await qv.createAtpConnection([["Nickname", nickname], ["ORDS Base URL", url], ["Username", "ADMIN"],
      ["Password", "Welcome1"], ["Schema", "admin"]], nickname);
    const id = (await invoke("list_connections", {})).connections.find((c) => c.nickname === nickname).id;
    const table = (sql) => invoke("execute_sql", { sql, params: [], connectionId: id });
    await table("create table BENCH_ROWS (ID number, NAME varchar2(40), CREATED date, AMOUNT number, NOTE varchar2(80))");
    await table(`insert into BENCH_ROWS with recursive c(x) as (select 1 union all select x + 1 from c where x < ${rowCount})
      select x, 'name ' || x, date('2024-01-01', '+' || (x % 365) || ' days'), x * 1.25, 'a note on row ' || x from c`);
    await newTabWith("select * from BENCH_ROWS", "BENCH_ROWS");
    await qv.press("button", "Run", () => document);
    const grid = () => document.querySelector("[role=grid][aria-label=Results]");
    await qv.waitFor("the first page", () => Number(grid()?.getAttribute("aria-rowcount")) > 1, 30000);
    await say(`size ${box(editorShown().closest(".monaco-editor"))} ${box(grid())}`);
    await qv.sleep(1000);
    await say(`paging ${(await probe.pageToEnd(grid(), rowCount)).toFixed(1)}`);

    await qv.focusEditor();
    await qv.sleep(2000);
    await say("rest editor");
    await qv.sleep((restSeconds + 4) * 1000);
    document.activeElement?.blur();
    await qv.sleep(2000);
    await say("rest outside");
    await qv.sleep((restSeconds + 4) * 1000);
    await say("done");
  } catch (e) {
    await say(`failed: ${e?.message ?? e}`);
  }
}

const probe = [sqlScript, painted, typeKeys, spread, pageToEnd];
process.stdout.write(`(async () => { ${PREFIX}
  ${probe.join("\n")}
  const probe = { ${probe.map((f) => f.name).join(", ")} };
  await (${scenario})(qv, probe, ${JSON.stringify(url)}, ${JSON.stringify(stepsFile)}, ${Number(keys)}, ${Number(rows)},
    ${Number(rest)}, ${JSON.stringify(sizes.map(Number))});
})();
`);
