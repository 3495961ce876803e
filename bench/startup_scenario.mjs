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
import { PREFIX } from "../tests/e2e/checks/ui_workbench.mjs";

const [url, stepsFile, goFile, rows] = process.argv.slice(2);

async function scenario(qv, url, stepsFile, goFile, rowCount) {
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
  try {
    await qv.waitFor("the editor and the connections panel", () =>
      editorShown() && tabs().length === 1 && document.querySelector("section[aria-label=Connections]"), 60000);
    await say("ready");
    while (!(await window.__QV_TEST__.invoke("read_text_file", { path: goFile })).ok) await qv.sleep(200);

    const nickname = "Bench ORDS";
    await qv.createAtpConnection([["Nickname", nickname], ["ORDS Base URL", url], ["Username", "ADMIN"],
      ["Password", "Welcome1"], ["Schema", "admin"]], nickname);
    const id = (await invoke("list_connections", {})).connections.find((c) => c.nickname === nickname).id;
    const table = (sql) => invoke("execute_sql", { sql, params: [], connectionId: id });
    await table("create table BENCH_ROWS (ID number, NAME varchar2(40), CREATED date, AMOUNT number, NOTE varchar2(80))");
    await table(`insert into BENCH_ROWS with recursive c(x) as (select 1 union all select x + 1 from c where x < ${rowCount})
      select x, 'name ' || x, date('2024-01-01', '+' || (x % 365) || ' days'), x * 1.25, 'a note on row ' || x from c`);

    await qv.press("button", "New query", () => document);
    await qv.waitFor("the new tab", () => tabs().length === 2 && editorShown());
    await qv.focusEditor();
    const data = new DataTransfer();
    data.setData("text/plain", "select * from BENCH_ROWS");
    document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    await qv.waitFor("the statement in the editor", () => qv.text(editorShown()).includes("BENCH_ROWS"));
    await qv.press("button", "Run", () => document);

    const grid = () => document.querySelector("[role=grid][aria-label=Results]");
    const count = () => document.querySelector("[data-testid=row-count]")?.textContent;
    await qv.waitFor("the first page", count);
    const started = Date.now();
    const all = `${rowCount} of ${rowCount}`;
    // Scrolls to the end again as soon as a page has come in (the toolbar's count changes), as fast as
    // the grid asks for pages; the second's wait only covers a scroll the grid missed.
    const toolbar = document.querySelector("[role=toolbar][aria-label=Query]");
    const nextChange = () => new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        watch.disconnect();
        resolve();
      });
      watch.observe(toolbar, { subtree: true, childList: true, characterData: true });
      setTimeout(() => {
        watch.disconnect();
        resolve();
      }, 1000);
    });
    while (count() !== all) {
      const g = grid();
      g.scrollTop = g.scrollHeight;
      await nextChange();
    }
    await say(`paged ${Date.now() - started} ms`);

    const title = tabs()[1].textContent.trim();
    await qv.press("button", `Close ${title}`, () => document);
    await qv.waitFor("the first tab alone", () => tabs().length === 1 && editorShown());
    await say("closed");
  } catch (e) {
    await say(`failed: ${e?.message ?? e}`);
  }
}

process.stdout.write(`(async () => { ${PREFIX}
  await (${scenario})(qv, ${JSON.stringify(url)}, ${JSON.stringify(stepsFile)}, ${JSON.stringify(goFile)}, ${Number(rows)});
})();
`);
