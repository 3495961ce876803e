// The results export's save dialog through the real program, whose working folder is the source tree:
// the first export is offered the home folder, and each later one the folder the last file went to.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEY, acceptSaveDialog, connectionInput, keyboard, ok, shownWindows, startFakeOracle } from "./support.mjs";
import { PREFIX } from "./ui_workbench.mjs";

const NICKNAME = "Export folder ADB";
const QUERY = "select 1 as one from dual order by 1";

export async function exportFolderChecks({ check, driver, invoke, fakeBinary, dataDir }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  const { chord } = keyboard(driver);
  const home = join(dataDir, "home"); // the program's HOME (programEnv)
  const elsewhere = mkdtempSync(join(tmpdir(), "qv-e2e-exports-"));
  let fake = null;
  // Opens the export dialog, presses Export… and answers the save dialog; waits for the export to end.
  const exportOnce = async (path = null) => {
    await inPage(`await qv.press("button", "Export", () => document.querySelector("[role=toolbar][aria-label=Query]"));
      await qv.waitFor("the export dialog", qv.dialog);`);
    const before = shownWindows("^Save$");
    await inPage(`await qv.press("button", "Export…");`);
    acceptSaveDialog(before, path);
    await inPage(`await qv.seen("the export to end", "rows in");
      await qv.press("button", "Close");
      await qv.waitFor("the dialog to close", () => !qv.dialog());`);
  };
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "export-folder.db" });
    await check("the export's save dialog opens at home, then where the last file went", async () => {
      await ok(invoke, "create_connection", {
        input: connectionInput({ nickname: NICKNAME, baseUrl: fake.url, kind: "atp", atpSchema: "admin" }),
      });
      await ok(invoke, "__test_emit", { name: "connections://changed", payload: "" });
      await inPage(`const row = () => [...document.querySelectorAll("button[aria-pressed]")]
          .find((x) => qv.text(x.querySelector("span") ?? x) === args[0]);
        (await qv.waitFor("the row", row)).click();
        await qv.waitFor("the connection checked and active", () =>
          row().getAttribute("aria-pressed") === "true" && row().querySelector("[role=img]")?.getAttribute("aria-label") === "Connected");
        await qv.focusEditor();`, NICKNAME);
      // The query in place of the tab's text, as pasted over all of it.
      await chord(KEY.CONTROL, "a");
      await inPage(`const data = new DataTransfer();
        data.setData("text/plain", args[0]);
        document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`, QUERY);
      await chord(KEY.CONTROL, KEY.ENTER);
      const title = await inPage(`await qv.waitFor("the result", () => document.querySelector("[data-testid=row-count]"));
        return qv.text(document.querySelector("[role=tablist][aria-label='Query tabs'] [role=tab][aria-selected=true]"));`);
      const name = `${title.replace(/\.sql$/i, "")}.csv`;

      await exportOnce();
      if (!existsSync(join(home, name))) throw new Error(`the first export is not at home as ${name}`);
      const folder = join(elsewhere, "picked");
      mkdirSync(folder);
      await exportOnce(join(folder, "picked.csv"));
      if (!existsSync(join(folder, "picked.csv"))) throw new Error("the typed path was not written");
      await exportOnce();
      if (!existsSync(join(folder, name))) throw new Error(`the third export is not beside the second as ${name}`);
    });
  } finally {
    fake?.stop();
    rmSync(elsewhere, { recursive: true, force: true });
  }
}
