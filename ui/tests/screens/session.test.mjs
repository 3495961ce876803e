// The window close with its session flush, the notice after the shell loaded the page again, what a start
// tells the person, and links that leave the page.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { calls, screenTests, waitForCall } from "./harness.mjs";

const screens = screenTests();

const requestClose = (page) => page.evaluate(() => window.__mock.emit("window://close-requested"));
const since = async (page, mark) =>
  (await calls(page)).filter((c) => c.at >= mark).map((c) => c.cmd);
const now = (page) => page.evaluate(() => performance.now());

describe("window close", () => {
  it("flushes the session, then destroys the window", async () => {
    const { page } = await screens.open();
    await waitForCall(page, "shell:listen_close");
    const mark = await now(page);
    await requestClose(page);
    await waitForCall(page, "shell:window_destroy");
    assert.deepEqual(await since(page, mark), ["save_tab_buffer", "save_session", "shell:window_destroy"]);
    const [buffer] = await calls(page, "save_tab_buffer");
    assert.equal(buffer.args.essential, true); // untitled: the buffer is the only copy
    assert.match(buffer.args.text, /^SELECT hp\.PARTY_NAME/);
    await page.close();
  });

  it("a second request during the flush closes at once", async () => {
    const { page } = await screens.open({ save_tab_buffer: { hold: "flush", value: null } });
    await waitForCall(page, "shell:listen_close");
    const mark = await now(page);
    await requestClose(page);
    await waitForCall(page, "save_tab_buffer");
    await requestClose(page);
    await waitForCall(page, "shell:window_destroy");
    assert.deepEqual(await since(page, mark), ["save_tab_buffer", "shell:window_destroy"]);
    // The first request still finishes its flush and destroys the window itself.
    await page.evaluate(() => window.__mock.release("flush"));
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === "shell:window_destroy").length === 2);
    assert.deepEqual(await since(page, mark), ["save_tab_buffer", "shell:window_destroy", "save_session", "shell:window_destroy"]);
    await page.close();
  });

  it("falls back to a normal close when destroying fails", async () => {
    const { page, warnings } = await screens.open({ "shell:window_destroy": { error: "no such window" } });
    await waitForCall(page, "shell:listen_close");
    await requestClose(page);
    await waitForCall(page, "shell:window_close");
    assert.ok(warnings.includes("Couldn't close the window; falling back: no such window"), warnings.join("\n"));
    await page.close();
  });
});

describe("page loaded again", () => {
  const cases = [
    { notice: { value: { cause: "crashed" } }, description: "Its process crashed. The tabs were restored from their last automatic save." },
    { notice: { value: { cause: "something new" } }, description: "The tabs were restored from their last automatic save." },
    { notice: { value: null }, description: null },
  ];
  for (const { notice, description } of cases) {
    it(`shows ${description ? "one warning" : "nothing"} for ${JSON.stringify(notice.value)}`, async () => {
      const { page } = await screens.open({ "shell:reload_notice": notice });
      await waitForCall(page, "shell:listen_close");
      await page.getByRole("tablist", { name: "Query tabs" }).getByRole("tab").first().waitFor();
      const toasts = page.locator("[data-sonner-toast]", { hasText: "The page stopped and was reloaded" });
      if (description) {
        await toasts.waitFor();
        assert.equal(await toasts.locator("[data-description]").textContent(), description);
      } else {
        await page.waitForTimeout(500);
      }
      assert.equal(await toasts.count(), description ? 1 : 0);
      assert.equal((await calls(page, "shell:reload_notice")).length, 1, "asked once");
      await page.close();
    });
  }
});

describe("start notices", () => {
  const noLock =
    "the lock file /d/instance.lock cannot be made: Read-only file system; the program runs without it, so nothing keeps a second copy off this data folder";
  it("show what this start runs without until the person closes them", async () => {
    const { page } = await screens.open({
      start_notices: {
        value: [
          { kind: "noLock", detail: noLock },
          { kind: "secretsInFile", detail: "the Secret Service has no default keyring" },
          { kind: "somethingNew", detail: "not for this page" },
        ],
      },
    });
    const lock = page.locator("[data-sonner-toast]", { hasText: "Running without the data folder's lock" });
    const secrets = page.locator("[data-sonner-toast]", { hasText: "Passwords are kept in connections.json in the clear" });
    await lock.waitFor();
    await secrets.waitFor();
    assert.equal(
      await lock.locator("[data-description]").textContent(),
      "The lock file /d/instance.lock cannot be made: Read-only file system; the program runs without it, so nothing " +
        "keeps a second copy off this data folder.\nStart no second copy while this one runs: it would save over this window's tabs.",
    );
    assert.equal(
      await secrets.locator("[data-description]").textContent(),
      "The Secret Service has no default keyring, so passwords and sign-in tokens stay in connections.json, readable only " +
        "by your user. They move to the keyring at a later start that has one.",
    );
    assert.equal(await page.locator("[data-sonner-toast]").count(), 2, "a kind the page does not know shows nothing");
    // Longer than a passing toast stays: these wait for the person.
    await page.waitForTimeout(5000);
    assert.equal(await page.locator("[data-sonner-toast]").count(), 2);
    await lock.locator("[data-close-button]").click();
    await lock.waitFor({ state: "detached" });
    assert.equal(await secrets.count(), 1);
    assert.equal((await calls(page, "start_notices")).length, 1, "asked once");
    await page.close();
  });

  it("show nothing when the start has nothing to tell", async () => {
    for (const reply of [{ value: [] }, { value: null }, { error: "Command start_notices not found" }]) {
      const { page, warnings } = await screens.open({ start_notices: reply });
      await waitForCall(page, "start_notices");
      await page.waitForTimeout(300);
      assert.equal(await page.locator("[data-sonner-toast]").count(), 0, JSON.stringify(reply));
      if ("error" in reply) assert.ok(warnings.some((w) => w.startsWith("Couldn't ask what this start has to tell:")), warnings.join("\n"));
      await page.close();
    }
  });
});

describe("links", () => {
  const cases = [
    { name: "new-window link", href: "https://example.com/docs", target: "_blank", mods: [], opened: true },
    { name: "ctrl-click on mail", href: "mailto:dba@example.com", target: "", mods: ["Control"], opened: true },
    { name: "shift-click on a phone number", href: "tel:+3212345678", target: "", mods: ["Shift"], opened: true },
    { name: "plain click", href: "https://example.com/x", target: "", mods: [], opened: false },
    { name: "another scheme", href: "ftp://example.com/f", target: "_blank", mods: [], opened: false },
    { name: "alt held", href: "https://example.com/y", target: "_blank", mods: ["Alt"], opened: false },
  ];

  it("open in the system's handler only for a new window or Ctrl/Shift, and only http, https, mailto, tel", async () => {
    const { page } = await screens.open();
    // Whatever the page lets through must not navigate the test page away.
    await page.evaluate(() => window.addEventListener("click", (e) => e.preventDefault()));
    for (const c of cases) {
      await page.evaluate(({ href, target }) => {
        document.getElementById("probe")?.remove();
        const a = Object.assign(document.createElement("a"), { id: "probe", href, textContent: "link" });
        if (target) a.target = target;
        document.body.prepend(a);
      }, c);
      const before = (await calls(page, "shell:open_url")).length;
      await page.click("#probe", { modifiers: c.mods });
      const opened = (await calls(page, "shell:open_url")).slice(before).map((x) => x.args.url);
      assert.deepEqual(opened, c.opened ? [c.href] : [], c.name);
    }
    await page.close();
  });
});
