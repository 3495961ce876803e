// The page side of the benchmarks that run the program (bench/startup_scenario.mjs,
// bench/page_speed_scenario.mjs): the steps a scenario reports, waiting for the benchmark's go, and the
// person's moves both make (a new tab holding a text, the ORDS stand-in's table of rows). The functions
// here run in the page: they use only each other, the page and `qv` (the end-to-end checks' helpers).
import { PREFIX } from "../tests/e2e/checks/ui_workbench.mjs";

/** Reports each step as a line "[bench] <step>" of `stepsFile`, through the program's own write_text_file. */
function stepsTo(stepsFile) {
  return (step) => {
    window.__benchSteps = `${window.__benchSteps ?? ""}[bench] ${step}\n`;
    return window.__QV_TEST__.invoke("write_text_file", { path: stepsFile, contents: window.__benchSteps, encoding: "UTF-8" });
  };
}

/** A command's value; throws its error. */
async function invokeOk(cmd, args) {
  const reply = await window.__QV_TEST__.invoke(cmd, args);
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

/** Waits until the file exists: the benchmark's go for the next step. */
async function goGiven(qv, path) {
  while (!(await window.__QV_TEST__.invoke("read_text_file", { path })).ok) await qv.sleep(100);
}

const queryTabs = () => document.querySelectorAll("[role=tablist][aria-label='Query tabs'] [role=tab]");
const editorLines = () => document.querySelector("[data-region=Editor] .monaco-editor .view-lines");

/** Waits for the page after start-up: the editor shows the one tab and the connections panel is drawn. */
async function startedUp(qv) {
  await qv.waitFor("the editor and the connections panel", () =>
    editorLines() && queryTabs().length === 1 && document.querySelector("section[aria-label=Connections]"), 60000);
}

/** A new tab whose text is `text`, pasted as from the clipboard; waits until the editor shows `shows`. */
async function newTabWith(qv, text, shows) {
  const before = queryTabs().length;
  await qv.press("button", "New query", () => document);
  await qv.waitFor("the new tab", () => queryTabs().length === before + 1 && editorLines());
  await pasteText(qv, text, shows);
}

/** Pastes `text` at the editor's cursor, as from the clipboard; waits until the editor shows `shows`. */
async function pasteText(qv, text, shows) {
  await qv.focusEditor();
  const data = new DataTransfer();
  data.setData("text/plain", text);
  document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  await qv.waitFor("the text in the editor", () => qv.text(editorLines()).includes(shows), 60000);
}

async function closeLastTab(qv) {
  const all = queryTabs();
  await qv.press("button", `Close ${all[all.length - 1].textContent.trim()}`, () => document);
  // A tab holding typed text asks before it goes (an alert dialog); the benchmark's texts are not kept.
  const question = () => document.querySelector("[role=alertdialog]");
  await qv.waitFor("the tab gone or the question", () => queryTabs().length === all.length - 1 || question());
  if (question()) await qv.press("button", "Close Without Saving", question);
  await qv.waitFor("the tab gone", () => queryTabs().length === all.length - 1 && editorLines());
}

/**
 * An Autonomous Database connection to the stand-in at `url`, made with the wizard, with a table
 * BENCH_ROWS of `rows` rows of five columns.
 */
async function benchTable(qv, url, rows) {
  const nickname = "Bench ORDS";
  await qv.createAtpConnection([["Nickname", nickname], ["ORDS Base URL", url], ["Username", "ADMIN"],
    ["Password", "Welcome1"], ["Schema", "admin"]], nickname);
  const id = (await invokeOk("list_connections", {})).connections.find((c) => c.nickname === nickname).id;
  const sql = (text) => invokeOk("execute_sql", { sql: text, params: [], connectionId: id });
  await sql("create table BENCH_ROWS (ID number, NAME varchar2(40), CREATED date, AMOUNT number, NOTE varchar2(80))");
  await sql(`insert into BENCH_ROWS with recursive c(x) as (select 1 union all select x + 1 from c where x < ${rows})
    select x, 'name ' || x, date('2024-01-01', '+' || (x % 365) || ' days'), x * 1.25, 'a note on row ' || x from c`);
}

const inPage = [stepsTo, invokeOk, goGiven, queryTabs, editorLines, startedUp, newTabWith, pasteText, closeLastTab, benchTable];

/**
 * The page script that runs `scenario(qv, ...args)` with the helpers above and `extra` functions in
 * scope; a failure is reported as the step "failed: <why>" of the steps file, `args[0]`.
 */
export function pageScript(scenario, args, extra = []) {
  const declared = (f) => (/^(async )?function/.test(String(f)) ? String(f) : `const ${f.name} = ${f};`);
  return `(async () => { ${PREFIX}
  ${[...inPage, ...extra].map(declared).join("\n")}
  try {
    await (${scenario})(qv, ...${JSON.stringify(args)});
  } catch (e) {
    await stepsTo(${JSON.stringify(args[0])})(\`failed: \${e?.message ?? e}\`);
  }
})();
`;
}
