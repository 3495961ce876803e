// The new-connection wizard on a Fusion pod whose catalog folder is still empty, through the real
// program: the test passes on the pod's objects-missing answer, Review installs the report objects,
// and the connection created is kept and shows connected. And on the stand-in's Integration Cloud
// instance: a wrong password shows the service's refusal, the right one connects.
import { PREFIX } from "./ui_workbench.mjs";
import { startFakeOracle } from "./support.mjs";

const NICKNAME = "Wizard pod";
const OIC_NICKNAME = "Wizard integrations";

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

    await check("the wizard tests an Integration Cloud connection: a wrong password shows the 401, the right one connects", async () => {
      const status = `const status = () => document.querySelector("[role=dialog] [role=status]");
        // The outcome of a new test: the card's text once it differs from before and the test is over.
        const outcome = async () => {
          const before = qv.text(status());
          await qv.press("button", "Test Connection");
          await qv.waitFor("the test's outcome", () => {
            const now = qv.text(status());
            return now !== before && /^(Connected|Connection failed)/.test(now);
          }, 15000);
          return qv.text(status());
        };`;
      const refused = await inPage(`${status}
        await qv.press("button", "New", () => document);
        await qv.waitFor("the wizard", qv.dialog);
        await qv.press("radio", "Integration Cloud");
        await qv.press("button", "Next");
        for (const [label, value] of args[0]) await qv.fill(label, value);
        return await outcome();`,
      [["Nickname", OIC_NICKNAME], ["Instance URL", fake.url], ["Username", "ADMIN"], ["Password", "wrong"]]);
      if (!refused.startsWith("Connection failed") || !refused.includes("OIC call failed (401): "))
        throw new Error("the wrong password's outcome: " + refused);
      const connected = await inPage(`${status}
        await qv.fill("Password", "Welcome1");
        return await outcome();`);
      if (!connected.startsWith("Connected")) throw new Error("the right password's outcome: " + connected);
      await inPage(`await qv.press("button", "Next");
        await qv.seen("the options step", "Finishing touches");
        await qv.press("button", "Next");
        await qv.seen("the review step", "Nothing to install");
        await qv.press("button", "Create Connection");
        await qv.seen("the success page", args[0] + " is saved and ready.");
        document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
        await qv.waitFor("the wizard to close", () => !qv.dialog());`, OIC_NICKNAME);
      const row = await inPage(`return await qv.connectionRow(args[0]);`, OIC_NICKNAME);
      expectEqual(row.glyph, "Connected", "the Integration Cloud connection's row");
    });
  } finally {
    fake?.stop();
  }
}
