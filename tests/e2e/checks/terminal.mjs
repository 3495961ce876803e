// The bottom panel's terminal driven through its emulator: keys typed into it reach the shell, its output
// shows, the size follows the window, "exit" ends it, and closing the window leaves none of its processes.
import { readdirSync, readFileSync } from "node:fs";
import { PREFIX } from "./ui_workbench.mjs";
import { KEY, childrenOf, keyboard } from "./support.mjs";

// The emulator's rows as text, one string per row (trailing blanks dropped), and its row count.
const SCREEN = `const rows = [...(document.querySelector("[data-region=Terminal] .xterm-rows")?.children ?? [])];
  return { lines: rows.map((r) => (r.textContent ?? "").replace(/\\u00a0/g, " ").trimEnd()), rows: rows.length };`;

// The live processes (zombies excluded) whose session is `session`.
export function sessionMembers(session) {
  const members = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const fields = readFileSync(`/proc/${entry}/stat`, "utf8").replace(/^.*\) /s, "").split(" ");
      if (fields[0] !== "Z" && Number(fields[3]) === session) members.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return members;
}

// Returns what the closing check needs: the processes left of the terminal's session.
export async function terminalChecks({ check, driver, expectEqual, programPid }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  const session = () => `/session/${driver.session}`;
  let shell = null;
  const keys = keyboard(driver);

  // Real key presses into the focused emulator (its input field is kept out of sight, so it takes
  // no element-level typing).
  const type = async (text) => {
    await inPage(`document.querySelector("[data-region=Terminal] .xterm-helper-textarea").focus();`);
    await keys.type(text);
  };
  // Waits until `test(screen, arg)` holds (it runs in the page); a time-out names the screen's rows.
  const screenShows = (what, test, arg) =>
    inPage(`const test = ${test};
      const screen = () => { ${SCREEN} };
      try {
        return await qv.waitFor(args[0], () => { const s = screen(); return test(s, args[1]) && s; }, 10000);
      } catch (e) {
        throw new Error(e.message + ", the screen: " + JSON.stringify(screen().lines.filter(Boolean)));
      }`, what, arg);
  const click = async (xpath) => {
    const found = await driver.request("POST", `${session()}/element`, { using: "xpath", value: xpath });
    await driver.request("POST", `${session()}/element/${Object.values(found)[0]}/click`, {});
  };

  await check("typed keys reach the terminal's shell and its output shows", async () => {
    // A pointer click: the panel's tabs switch on the press, which a scripted click() lacks.
    await click("//*[@aria-label='Bottom panel tabs']/*[@role='tab'][normalize-space()='Terminal']");
    await inPage(`await qv.waitFor("the emulator", () => document.querySelector("[data-region=Terminal] .xterm-rows")?.getClientRects().length);
      await qv.waitFor("the shell's first output", () => window.__QV_TEST__.events.some((e) => e.name === "terminal://output"), 10000);`);
    const pid = programPid();
    shell = childrenOf(pid).find((child) => sessionMembers(child).includes(child)) ?? null;
    if (!shell) throw new Error("no shell process under the program");
    await type(`echo hel""lo${KEY.ENTER}`);
    await screenShows("a row that is just hello", (s) => s.lines.includes("hello"));
  });

  await check("the shell's size follows the panel's", async () => {
    const sizeLine = /^(\d+) (\d+)$/;
    const sizeOf = async (marker) => {
      await type(`stty size; echo ${marker}""done${KEY.ENTER}`);
      const s = await screenShows(`the size before ${marker}done`, (s, line) => s.lines.includes(line), `${marker}done`);
      const at = s.lines.indexOf(`${marker}done`);
      const match = sizeLine.exec(s.lines[at - 1] ?? "");
      if (!match) throw new Error(`no size line above ${marker}done: ${JSON.stringify(s.lines.slice(0, at + 1))}`);
      return { rows: Number(match[1]), cols: Number(match[2]), shownRows: s.rows };
    };
    const before = await sizeOf("a");
    expectEqual(before.rows, before.shownRows, "the shell's rows before the resize");
    const rect = await driver.request("GET", `${session()}/window/rect`);
    const height = await inPage("return innerHeight;");
    await driver.request("POST", `${session()}/window/rect`, { width: rect.width - 200, height: rect.height - 150 });
    await inPage(`await qv.waitFor("the smaller view", () => innerHeight !== args[0]); await qv.sleep(300);`, height);
    const after = await sizeOf("b");
    expectEqual(after.rows, after.shownRows, "the shell's rows after the resize");
    if (after.rows === before.rows && after.cols === before.cols) throw new Error(`the size stayed ${after.rows} ${after.cols}`);
    await driver.request("POST", `${session()}/window/rect`, { width: rect.width, height: rect.height });
  });

  await check("exit shows [process exited]", async () => {
    // A job deaf to the hang-up, off the terminal, outlives the shell: only the program's exit step ends it.
    await type(`(trap '' HUP; exec sleep 1000 </dev/null >/dev/null 2>&1) & echo jo""bbed${KEY.ENTER}`);
    await screenShows("the job's start", (s) => s.lines.includes("jobbed"));
    await type(`exit${KEY.ENTER}`);
    await screenShows("the exit line", (s) => s.lines.includes("[process exited]"));
    if (sessionMembers(shell).length === 0) throw new Error("the job did not outlive the shell");
  });

  // What later checks of the same terminal drive it with.
  return { leftovers: () => (shell ? sessionMembers(shell) : []), shell: () => shell, type, screenShows, click };
}
