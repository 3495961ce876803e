// Single sign-on in the real program: its own session, started with QV_E2E_SIGN_IN so that the sign-in
// windows and every request go through qv-fake-oracle's proxy front (identity provider, pod, Integration
// Cloud) with the short sign-in waits. The commands first, then the connections panel signing in on a
// click, in connect-all, failing, and reloading after a background refresh.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver } from "../webdriver.mjs";
import { connectionInput, ok, programEnv, startFakeOracle, tool } from "./support.mjs";
import { PREFIX } from "./ui_workbench.mjs";

const POD = "http://pod1.fa.test";
const OIC = "http://inst1.oic.test";
const FUSION_TITLE = "SSO Login \u2014 ";
const ssoInput = (nickname, baseUrl, kind = "fusion") =>
  connectionInput({ nickname, baseUrl, kind, authType: "sso", username: "", password: "" });

// What the stand-in saw and issued, read from its control route.
async function seen(fake) {
  const res = await fetch(`${fake.control}/log`);
  if (!res.ok) throw new Error(`control route: ${res.status}`);
  return res.json();
}

async function setSwitches(fake, ...switches) {
  const res = await fetch(`${fake.control}/switch`, { method: "POST", body: switches.join("\n") });
  if (res.status !== 204) throw new Error(`switches ${switches}: ${res.status} ${await res.text()}`);
}

// The display's window tree. A window that closes while the tree is read makes the reading fail (the
// window is listed, then gone when it is asked about), so it is read again.
function windowTree() {
  for (let attempt = 1; ; attempt++) {
    try {
      return tool("xwininfo", ["-root", "-tree"], { encoding: "utf8", stdio: "pipe" });
    } catch (e) {
      if (attempt === 5) throw e;
    }
  }
}

// The titles of the X windows showing on the display now (sign-in windows are top-level windows of
// their own, outside the driver's view).
function shownWindowTitles() {
  const tree = windowTree();
  const viewable = (id) => {
    try {
      return /Map State: IsViewable/.test(tool("xwininfo", ["-id", id], { encoding: "utf8", stdio: "pipe" }));
    } catch {
      return false; // gone meanwhile
    }
  };
  return [...tree.matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)"/gm)]
    .filter(([, id, title]) => title.includes(FUSION_TITLE) && viewable(id))
    .map(([, , title]) => title);
}

// Runs `fn` while watching for sign-in windows on the display; its value and the titles seen.
async function watchingWindows(fn) {
  const titles = new Set();
  let watching = true;
  const watch = (async () => {
    while (watching) {
      for (const t of shownWindowTitles()) titles.add(t);
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  try {
    return { value: await fn(), titles: [...titles] };
  } finally {
    watching = false;
    await watch;
  }
}

export async function ssoChecks({ check, expectEqual, until, binary, fakeBinary, log }) {
  const dataDir = mkdtempSync(join(tmpdir(), "qv-e2e-sso-"));
  let fake = null;
  let driver = null;
  try {
    // The form signs itself in only after a silent try that reached it has surely given up.
    fake = await startFakeOracle(fakeBinary, dataDir, { db: "sso.db", control: true, extra: ["--switch", "autoLogin=casey,800"] });
    const env = programEnv(dataDir, { QV_E2E_SIGN_IN: `proxy=${fake.url},short` });
    driver = await Driver.start(log, env);
    const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
    const invoke = (cmd, args = {}) => driver.inPage("return await window.__QV_TEST__.invoke(args[0], args[1]);", cmd, args);
    const pageReady = () =>
      until("the page's test hook", () =>
        driver.inPage(`const t = window.__QV_TEST__; return t && typeof t.readyAt === "number";`));
    // The page reads the list afresh, as after a start, with the connections made behind its back.
    const reloadPage = async () => {
      await driver.inPage(`location.reload(); return null;`).catch(() => {});
      await pageReady();
      await inPage(`await qv.waitFor("the connections panel", () => qv.find("button", "Connect all", document));`);
    };
    const connection = async (id) => (await ok(invoke, "list_connections")).connections.find((c) => c.id === id);
    const lastToken = async () => (await seen(fake)).tokens.at(-1);

    let started = false;
    await check("the program starts with its sign-in routed through the stand-in's proxy", async () => {
      await driver.newSession(binary);
      await pageReady();
      started = true;
    });
    if (!started) return;

    let pod = null;
    await check("sso_login signs a Fusion pod in through a sign-in window, completed by the form's auto-login", async () => {
      pod = await ok(invoke, "create_connection", { input: ssoInput("SSO pod", POD) });
      const { value, titles } = await watchingWindows(() => ok(invoke, "sso_login", { connectionId: pod.id }));
      expectEqual(value, { username: "casey" }, "sso_login's answer");
      expectEqual(titles, [FUSION_TITLE + "SSO pod"], "the window shown");
      const log = await seen(fake);
      expectEqual([log.formsServed, log.tokens.length, log.tokens[0]?.user], [1, 1, "casey"], "forms served, tokens issued");
      expectEqual(shownWindowTitles(), [], "windows left");
    });

    await check("list_connections shows the new token and when it was fetched", async () => {
      const c = await connection(pod.id);
      expectEqual(c.ssoToken, (await lastToken()).token, "ssoToken");
      if (Math.abs(c.ssoFetchedAt - Date.now() / 1000) > 120) throw new Error(`ssoFetchedAt ${c.ssoFetchedAt}`);
    });

    await check("a following sso_refresh signs in again with no window shown and no form served", async () => {
      const { value, titles } = await watchingWindows(() => ok(invoke, "sso_refresh", { connectionId: pod.id }));
      expectEqual(value, { username: "casey" }, "sso_refresh's answer");
      expectEqual(titles, [], "windows shown");
      const log = await seen(fake);
      expectEqual([log.formsServed, log.tokens.length], [1, 2], "forms served, tokens issued");
      expectEqual((await connection(pod.id)).ssoToken, log.tokens[1].token, "the stored token");
    });

    await check("sso_login for an Integration Cloud connection stores the console's session cookie", async () => {
      const oic = await ok(invoke, "create_connection", { input: ssoInput("SSO integrations", OIC, "oic") });
      // Without a user name of its own, a console's sign-in answers "sso".
      expectEqual(await ok(invoke, "sso_login", { connectionId: oic.id }), { username: "sso" }, "sso_login's answer");
      const cookies = (await seen(fake)).consoleCookies;
      expectEqual(cookies.length, 1, "cookies set");
      expectEqual((await connection(oic.id)).ssoToken, cookies[0].value, "the stored cookie");

      // Another spelling of the same server keeps the session, and the check sends it to the design host
      // of the one reading, with the instance that reading names.
      const before = (await seen(fake)).requests.length;
      await ok(invoke, "update_connection", { id: oic.id, input: ssoInput("SSO integrations", "http://INST1\u3002oic.test/ic/home/", "oic") });
      expectEqual((await connection(oic.id)).ssoToken, cookies[0].value, "the cookie kept");
      expectEqual(await ok(invoke, "check_oic_connection", { connectionId: oic.id }), null, "check_oic_connection's answer");
      const sent = (await seen(fake)).requests.slice(before).filter((r) => r.authorization === "session");
      expectEqual(sent.map((r) => r.target), ["http://design.oic.test/ic/api/integration/v1/integrations?limit=1&integrationInstance=inst1"],
        "where the session went");
      await ok(invoke, "delete_connection", { id: oic.id });
    });

    const row = (nickname) => inPage(`return await qv.connectionRow(args[0]);`, nickname);
    const click = (nickname) =>
      inPage(`const b = await qv.waitFor("the row", () => [...document.querySelectorAll("button[aria-pressed]")]
          .find((x) => qv.text(x.querySelector("span") ?? x) === args[0]));
        b.click();`, nickname);
    const toasts = () =>
      inPage(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => ({
        title: qv.text(t.querySelector("[data-title]") ?? t), description: qv.text(t.querySelector("[data-description]") ?? {}) }));`);
    const bearerOf = (log, token) =>
      log.requests.filter((r) => r.target.startsWith(POD + "/xmlpserver/") && r.authorization === `Bearer ${token}`);

    await check("a click on a Fusion connection that needs login: the silent try fails, the window signs in, the probe runs", async () => {
      await setSwitches(fake, "invalidateSessions");
      const clicked = await ok(invoke, "create_connection", { input: ssoInput("Panel pod", POD) });
      await reloadPage();
      expectEqual(await row("Panel pod"), { glyph: "Needs login", active: "false" }, "the row before");
      const before = await seen(fake);
      const { titles } = await watchingWindows(async () => {
        await click("Panel pod");
        await until("the probe with a new token", async () => {
          const log = await seen(fake);
          return log.tokens.length > before.tokens.length && bearerOf(log, log.tokens.at(-1).token).length > 0;
        }, 20000);
      });
      expectEqual(titles, [FUSION_TITLE + "Panel pod"], "the window shown");
      // The row shows connected from the sign-in on; a quiet probe that failed would change it once its
      // answer is in, which a local stand-in gives at once.
      await new Promise((r) => setTimeout(r, 1500));
      expectEqual(await row("Panel pod"), { glyph: "Connected", active: "true" }, "the row after");
      const after = await seen(fake);
      // The silent try reached the form and gave up; the window's try was completed by the auto-login.
      expectEqual(after.formsServed - before.formsServed, 2, "forms served");
      expectEqual((await connection(clicked.id)).ssoToken, after.tokens.at(-1).token, "the stored token");
    });

    await check("connect-all with a live provider session signs in silently and counts the connection connected", async () => {
      // Signed in once, with a token that has expired since; the pod's session has ended too, so only the
      // provider's session, kept in the connection's profile, can sign it in again.
      const quiet = await ok(invoke, "create_connection", { input: ssoInput("Quiet pod", POD) });
      await setSwitches(fake, "payload=expNow");
      await ok(invoke, "sso_login", { connectionId: quiet.id });
      await setSwitches(fake, "payload=standard", "endPodSessions");
      await reloadPage();
      expectEqual((await row("Quiet pod")).glyph, "Needs login", "the row before");
      const before = await seen(fake);
      const { titles } = await watchingWindows(async () => {
        await inPage(`await qv.press("button", "Connect all", () => document);`);
        await until("connect-all's toast", async () => (await toasts()).some((t) => /connected/.test(t.title)), 30000);
      });
      expectEqual(titles, [], "windows shown");
      const after = await seen(fake);
      expectEqual(after.formsServed, before.formsServed, "forms served");
      const toast = (await toasts()).find((t) => /connected/.test(t.title));
      expectEqual(toast, { title: "3 connected", description: "" }, "the toast");
      expectEqual(await row("Quiet pod"), { glyph: "Connected", active: "false" }, "the row after");
    });

    await check("a sign-in that fails on the token relay's 403 shows \"SSO login didn't complete\" with its error", async () => {
      await setSwitches(fake, "tokenRelay=refuse");
      try {
        await ok(invoke, "create_connection", { input: ssoInput("Refused pod", POD) });
        await reloadPage();
        await click("Refused pod");
        const toast = await until("the failure's toast", async () =>
          (await toasts()).find((t) => t.title === "SSO login didn't complete"), 30000);
        expectEqual(toast.description, "tokenrelay failed: 403", "the toast's text");
        expectEqual((await row("Refused pod")).glyph, "Needs login", "the row after");
      } finally {
        await setSwitches(fake, "tokenRelay=serve");
      }
    });

    await check("a background refresh arrives as connections://changed and the panel reloads its list", async () => {
      const quiet = (await ok(invoke, "list_connections")).connections.find((c) => c.nickname === "Quiet pod");
      // Made behind the page's back: the panel shows it only once it reads the list again.
      await ok(invoke, "create_connection", { input: ssoInput("Late pod", POD) });
      await setSwitches(fake, "payload=exp590");
      await ok(invoke, "sso_refresh", { connectionId: quiet.id });
      await setSwitches(fake, "payload=standard");
      const expiring = (await connection(quiet.id)).ssoToken;
      const event = await until("connections://changed", () =>
        driver.inPage(`return window.__QV_TEST__.events.find((e) => e.name === "connections://changed") ?? null;`), 15000);
      expectEqual(event.payload, quiet.id, "the event's payload");
      const renewed = (await connection(quiet.id)).ssoToken;
      if (renewed === expiring) throw new Error("the token was not renewed");
      expectEqual((await row("Late pod")).glyph, "Needs login", "the row made behind the page's back");
    });
  } finally {
    await driver?.stop();
    fake?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}
