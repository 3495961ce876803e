// The new-connection wizard on a Fusion pod whose catalog folder is still empty, through the real
// program: the test passes on the pod's objects-missing answer, Review installs the report objects,
// and the connection created is kept and shows connected.
import { PREFIX } from "./ui_workbench.mjs";
import { startFakeOracle } from "./support.mjs";

const NICKNAME = "Wizard pod";

export async function wizardChecks({ check, driver, expectEqual, fakeBinary, dataDir }) {
  const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
  let fake = null;
  try {
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "wizard.db", extra: ["--empty-catalog"] });
    await check("the wizard creates a Fusion connection on a pod without the report objects and installs them", async () => {
      await inPage(`await qv.wizardServerStep("Fusion", args[0], 15000);
        await qv.press("button", "Next");
        await qv.seen("the options step", "Finishing touches");
        await qv.press("button", "Next");
        await qv.seen("the review step", "Uploads the report and data model");
        await qv.press("button", "Create");
        await qv.seen("the installed objects", "Velisto objects — already on this pod.");
        await qv.press("button", "Create Connection");
        await qv.seen("the success page", args[1] + " is saved and ready.");
        document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
        await qv.waitFor("the wizard to close", () => !qv.dialog());`,
      [["Nickname", NICKNAME], ["Base URL", fake.url], ["Username", "ADMIN"], ["Password", "Welcome1"]], NICKNAME);
      const row = await inPage(`return await qv.connectionRow(args[0]);`, NICKNAME);
      expectEqual(row, { glyph: "Connected", active: "true" }, "the new connection's row, kept after closing the success page");
    });
  } finally {
    fake?.stop();
  }
}
