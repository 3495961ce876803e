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
      await inPage(`await qv.press("button", "New", () => document);
        await qv.waitFor("the wizard", qv.dialog);
        await qv.press("radio", "Fusion");
        await qv.press("button", "Next");
        for (const [label, value] of args[0]) await qv.fill(label, value);
        await qv.press("button", "Test Connection");
        const status = () => document.querySelector("[role=dialog] [role=status]");
        await qv.waitFor("the test's outcome", () => /Connected|failed/.test(qv.text(status())), 15000);
        if (!qv.text(status()).startsWith("Connected")) throw new Error("test: " + qv.text(status()));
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
      const row = await inPage(`return await qv.waitFor("the connection's row, checked", () => {
          const b = [...document.querySelectorAll("button[aria-pressed]")]
            .find((x) => qv.text(x.querySelector("span") ?? x) === args[0]);
          const glyph = b?.querySelector("[role=img]")?.getAttribute("aria-label");
          return glyph && glyph !== "Checking" && { glyph, active: b.getAttribute("aria-pressed") };
        });`, NICKNAME);
      expectEqual(row, { glyph: "Connected", active: "true" }, "the new connection's row, kept after closing the success page");
    });
  } finally {
    fake?.stop();
  }
}
