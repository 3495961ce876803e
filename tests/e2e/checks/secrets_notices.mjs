// Passwords left in connections.json in the clear, through the real program given a keyring of its own (a
// private session bus with an unlocked gnome-keyring, as tests/connections/with_keyring.sh makes): on a
// read-only data folder that holds its lock file, the window says the file cannot be written, and names
// the connection whose id an earlier one has; a connections.json that does not read is said to be unread.
// Each notice is shot at 900 x 600 in both themes (PNG files in the artifacts), and the file is left as
// it was.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver } from "../webdriver.mjs";
import { inBothThemes } from "./ui_explorer.mjs";
import { PREFIX } from "./ui_workbench.mjs";
import { programEnv, requireTool } from "./support.mjs";

const IN_CLEAR = "Passwords are kept in connections.json in the clear";
const MAYBE_IN_CLEAR = "Passwords may be kept in connections.json in the clear";
const record = (id, nickname, password) => ({ id, nickname, baseUrl: "https://ro.example.com", username: "u", password });

// A session bus with an unlocked keyring for the program started in `env`; `stop` ends it (the bus and the
// keyring with it).
async function startKeyring(env, log) {
  requireTool("dbus-run-session");
  requireTool("gnome-keyring-daemon");
  const session = spawn("dbus-run-session", ["--", "sh", "-c",
    'printf %s "$1" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && echo "$DBUS_SESSION_BUS_ADDRESS" && exec sleep 3600',
    "keyring", "qv-e2e-keyring"], { env, stdio: ["ignore", "pipe", log], detached: true });
  const address = await new Promise((resolve, reject) => {
    let out = "";
    session.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve(out.trim());
    });
    session.on("exit", (code) => reject(new Error(`the keyring's session ended (${code})`)));
  });
  return { address, stop: () => { try { process.kill(-session.pid, "SIGTERM"); } catch { /* ended */ } } };
}

// The notices on the page once `count` are shown: title, description, and whether each closes.
const NOTICES = `
  const titles = () => [...document.querySelectorAll("[data-sonner-toast] [data-title]")];
  await qv.waitFor("the start's notices", () => titles().length >= args[0]);
  return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => ({
    title: t.querySelector("[data-title]")?.textContent, description: t.querySelector("[data-description]")?.textContent,
    closes: !!t.querySelector("[data-close-button]") }));`;

export async function secretsNoticeChecks({ check, expectEqual, until, binary, log, artifacts }) {
  // One start of the program on a data folder of its own, with a keyring; `prepare(folder)` plants its
  // files and may make it read-only (false: the machine cannot, and the check tests nothing).
  const startOn = async (what, prepare, look) => {
    const dataDir = mkdtempSync(join(tmpdir(), "qv-e2e-secrets-"));
    const env = programEnv(dataDir);
    const folder = join(dataDir, "com.quorvane.desktop");
    mkdirSync(folder, { mode: 0o700 });
    let keyring = null;
    let driver = null;
    let undo = () => {};
    try {
      const prepared = prepare(folder);
      if (prepared === false) return;
      undo = prepared ?? undo;
      keyring = await startKeyring(env, log);
      driver = await Driver.start(log, { ...env, DBUS_SESSION_BUS_ADDRESS: keyring.address });
      await driver.newSession(binary);
      await until("the page's test hook", () => driver.inPage(`const t = window.__QV_TEST__; return t && typeof t.readyAt === "number";`));
      const inPage = (body, ...args) => driver.inPage(PREFIX + body, ...args);
      await driver.request("POST", `/session/${driver.session}/window/rect`, { width: 900, height: 600 });
      await inPage(`await qv.waitFor("the small window", () => window.innerWidth <= 900 && window.innerHeight <= 600);`);
      // The notice in front, in both themes, saved as PNG files.
      const shoot = (name) => inBothThemes(inPage, async (theme) =>
        writeFileSync(join(artifacts, `secrets-${what}-${name}-900x600-${theme}.png`), await driver.screenshot()));
      await look(inPage, shoot);
    } finally {
      await driver?.stop();
      keyring?.stop();
      undo();
      rmSync(dataDir, { recursive: true, force: true });
    }
  };

  await check("on a read-only data folder with its lock file and a keyring, the window says why passwords stay in the clear, in both themes", async () => {
    const stored = JSON.stringify({
      activeId: null,
      connections: [record("ro1", "Read-only", "pw-ro"), record("ro1", "Read-only copy", "pw-copy")],
    });
    let file = null;
    await startOn("read-only", (folder) => {
      file = join(folder, "connections.json");
      writeFileSync(file, stored, { mode: 0o600 });
      writeFileSync(join(folder, "instance.lock"), "", { mode: 0o600 });
      // Read-only for root too: the immutable mark (the program runs as whoever runs the checks).
      const immutable = (on) => execFileSync("chattr", [on ? "+i" : "-i", join(folder, "instance.lock"), folder], { stdio: "pipe" });
      try {
        immutable(true);
      } catch (e) {
        console.log(`     (no read-only folder can be made here, so this check tests nothing: ${String(e.stderr || e.message).trim()})`);
        return false;
      }
      return () => immutable(false);
    }, async (inPage, shoot) => {
      const notices = await inPage(NOTICES, 2);
      const titles = notices.map((n) => n.title);
      expectEqual(titles, [IN_CLEAR, IN_CLEAR], "the notices' titles (the lock is held: no notice of it)");
      const written = notices.find((n) => n.description.startsWith("Writing connections.json failed (Failed to write "));
      const shared = notices.find((n) => n !== written);
      if (!written || !written.description.endsWith(", so passwords and sign-in tokens stay in connections.json, readable only by your user. " +
            "They move to the keyring at a later start that can write it.")) throw new Error(`the notices: ${JSON.stringify(notices)}`);
      expectEqual(shared.description,
        "\"Read-only copy\" shares its id with an earlier connection, and the keyring holds one password and one sign-in token " +
        "per id, so those of \"Read-only copy\" stay in connections.json, readable only by your user. They move to the keyring " +
        "once each connection has an id of its own.", "the shared id's notice");
      expectEqual(notices.map((n) => n.closes), [true, true], "the notices' close buttons");
      expectEqual(readFileSync(file, "utf8"), stored, "connections.json");
      // The later notice is in front; closed, the other comes forward.
      await shoot("shared-id");
      await inPage(`document.querySelector("[data-sonner-toast] [data-close-button]").click();
        await qv.waitFor("one notice", () => document.querySelectorAll("[data-sonner-toast]").length === 1);`);
      await shoot("not-written");
    });
  });

  await check("a connections.json that does not read: the window says its passwords were not moved, in both themes", async () => {
    const stored = JSON.stringify({ activeId: null, connections: [{ id: "u1", password: "pw-unread" }] });
    let file = null;
    await startOn("unread", (folder) => {
      file = join(folder, "connections.json");
      writeFileSync(file, stored, { mode: 0o600 });
    }, async (inPage, shoot) => {
      const notices = (await inPage(NOTICES, 1)).filter((n) => n.title === MAYBE_IN_CLEAR);
      expectEqual(notices.length, 1, "the unread file's notice");
      const [{ description }] = notices;
      if (!description.startsWith(`Reading connections.json failed (Failed to parse ${file}: `) ||
          !description.endsWith("), so passwords and sign-in tokens it holds in the clear, if any, were not moved to the keyring. " +
            "They move at a later start that reads it.")) throw new Error(`the unread file's notice: ${description}`);
      expectEqual(readFileSync(file, "utf8"), stored, "connections.json");
      await shoot("notice");
    });
  });
}
