// The terminal after its shell has ended and across a load of the page, through the real program and its
// emulator: the shell that exited is reaped at once and the page loaded again gets a new one; a page loaded
// again while the shell runs (and writes) is attached to that shell and shows what it writes next.
import { readFileSync } from "node:fs";
import { PREFIX } from "./ui_workbench.mjs";
import { KEY } from "./support.mjs";
import { childrenOf } from "./support.mjs";
import { sessionMembers } from "./terminal.mjs";

const TERMINAL_TAB = "//*[@aria-label='Bottom panel tabs']/*[@role='tab'][normalize-space()='Terminal']";

// A process's state letter from /proc ("Z" for a zombie), or "gone" once it has been reaped.
function processState(pid) {
  try {
    return /^\d+ \(.*\) (\S)/s.exec(readFileSync(`/proc/${pid}/stat`, "utf8"))?.[1] ?? "gone";
  } catch {
    return "gone";
  }
}

// `terminal`: what the terminal checks drive the emulator with; they end with the shell exited.
export async function terminalRestartChecks({ check, driver, expectEqual, programPid, terminal }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  const shells = [];
  // The program's shell: its child that leads a session of its own.
  const currentShell = async () => {
    for (let tries = 0; tries < 100; tries++) {
      const shell = childrenOf(programPid()).find((child) => sessionMembers(child).includes(child));
      if (shell) return shell;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error("no shell process under the program");
  };
  // Loads the page again and shows the terminal, as a person would.
  const reload = async () => {
    await driver.request("POST", `/session/${driver.session}/refresh`, {});
    await inPage(`await qv.waitFor("the terminal's tab", () =>
      [...document.querySelectorAll("[aria-label='Bottom panel tabs'] [role=tab]")].some((t) => t.textContent.trim() === "Terminal"), 15000);`);
    await terminal.click(TERMINAL_TAB);
    await inPage(`await qv.waitFor("the emulator", () => document.querySelector("[data-region=Terminal] .xterm-rows")?.getClientRects().length);`);
  };

  await check("after exit the shell is reaped, and the page loaded again gets a new shell", async () => {
    const exited = terminal.shell();
    if (!exited) throw new Error("no shell from the terminal checks");
    expectEqual(processState(exited), "gone", "the exited shell (not left a zombie)");
    await reload();
    const fresh = await currentShell();
    if (fresh === exited) throw new Error("the page got the exited shell again");
    shells.push(fresh);
    await terminal.type(`echo fre""sh${KEY.ENTER}`);
    await terminal.screenShows("the new shell's answer", (s) => s.lines.includes("fresh"));
  });

  await check("a page loaded again while the shell writes keeps that shell and shows its further output", async () => {
    const running = await currentShell();
    // The shell writes on while the page loads.
    await terminal.type(`(for i in 1 2 3 4 5 6 7 8 9 10; do echo tick; sleep 0.2; done &)${KEY.ENTER}`);
    await terminal.screenShows("the first tick", (s) => s.lines.includes("tick"));
    await reload();
    expectEqual(await currentShell(), running, "the shell after the load");
    await terminal.type(`echo "sa""me $$"${KEY.ENTER}`);
    await terminal.screenShows("the same shell's answer", (s, line) => s.lines.includes(line), `same ${running}`);
  });

  return { leftovers: () => shells.flatMap((shell) => sessionMembers(shell)) };
}
