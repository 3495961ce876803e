// The new-connection wizard on a Fusion pod whose catalog folder is still empty, through the real
// program: the test passes on the pod's objects-missing answer, Review installs the report objects,
// and the connection created is kept and shows connected. And on the stand-in's Integration Cloud
// instance: a wrong password shows the service's refusal, the right one connects. And typed at a
// script's speed on the display while the page is busy, every key lands in the field it was typed in.
import { PREFIX } from "./ui_workbench.mjs";
import { shownWindows, startFakeOracle, tool } from "./support.mjs";

// The program's main window on the display: the one of the page's own size.
export function mainWindow(width, height) {
  const seen = [];
  for (const id of shownWindows()) {
    const geometry = tool("xdotool", ["getwindowgeometry", "--shell", id]).toString();
    const [x, y, w, h] = ["X", "Y", "WIDTH", "HEIGHT"].map((k) => Number(new RegExp(`${k}=(\\d+)`).exec(geometry)[1]));
    if (w === width && h === height) return { id, x, y };
    seen.push(`${id} ${w} x ${h}`);
  }
  throw new Error(`no window of ${width} x ${height} (shown: ${seen.join(", ") || "none"})`);
}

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

    // The window hands the page keys and clicks through separate queues: while the page is busy, a
    // click overtakes keys typed before it. Real key presses and clicks on the display (the driver's
    // own wait for each key to be taken), with letters every key map has, so the map stays as it is.
    await check("keys typed just before a click stay in the wizard's field they were typed in while the page is busy", async () => {
      const page = await inPage(`await qv.press("button", "New", () => document);
        await qv.waitFor("the wizard", qv.dialog);
        await qv.press("radio", "Autonomous Database");
        await qv.press("button", "Next");
        const field = (label) => [...qv.dialog().querySelectorAll("label")].find((l) => qv.text(l.querySelector("span") ?? l) === label)?.querySelector("input");
        const centre = (label) => {
          const box = field(label).getBoundingClientRect();
          return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
        };
        await qv.waitFor("the server step", () => field("Schema"));
        field("Nickname").focus();
        window.__busy = setInterval(() => {
          const end = performance.now() + 60;
          while (performance.now() < end);
        }, 0);
        return { width: innerWidth, height: innerHeight, url: centre("ORDS Base URL"), schema: centre("Schema") };`);
      const main = mainWindow(page.width, page.height);
      tool("xdotool", ["windowfocus", "--sync", main.id]);
      const type = (text) => tool("xdotool", ["type", "--delay", "5", text]);
      const click = ([x, y]) => tool("xdotool", ["mousemove", String(main.x + x), String(main.y + y), "click", "1"]);
      type("demo adb");
      click(page.url);
      type("adb.example.com");
      click(page.schema);
      type("hr");
      const typed = await inPage(`const values = () => [...qv.dialog().querySelectorAll("input")].slice(0, 3).map((i) => i.value);
        try {
          await qv.waitFor("the last key", () => values()[2].endsWith("hr"), 15000);
        } finally {
          clearInterval(window.__busy);
        }
        return values();`);
      expectEqual(typed, ["demo adb", "adb.example.com", "hr"], "nickname, URL and schema");
      await inPage(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
        await qv.waitFor("the wizard to close", () => !qv.dialog());`);
    });
  } finally {
    fake?.stop();
  }
}
