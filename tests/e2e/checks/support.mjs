// Pieces the end-to-end checks share: the program's environment, the reading of files it writes, the
// local Oracle stand-in, command calls that must succeed, the connection input the page would send, and
// the program's native dialogs on the virtual display.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

// The environment the program runs in: folders of its own under `dataDir` for its home, data, settings,
// cache and runtime files, no session bus (so secrets never reach a keyring the machine happens to
// run), and a plain /bin/sh for the terminal that reads no start-up file of the machine's.
export function programEnv(dataDir, extra = {}) {
  const home = join(dataDir, "home");
  const runtime = join(dataDir, "run");
  mkdirSync(home, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: dataDir,
    XDG_CONFIG_HOME: join(dataDir, "config"),
    XDG_CACHE_HOME: join(dataDir, "cache"),
    XDG_RUNTIME_DIR: runtime,
    SHELL: "/bin/sh",
    PATH: "/usr/bin:/bin",
    NO_AT_BRIDGE: "1",
    ...extra,
  };
  for (const name of ["ENV", "BASH_ENV", "DBUS_SESSION_BUS_ADDRESS", "USERPROFILE", "PROMPT_COMMAND"]) delete env[name];
  return env;
}

// The program writes a file through a temporary one beside it, renamed over the file once whole: its own
// stores and tab buffers as "<name>.tmp", a file the person saves as "<name>.tmp-<12 hex digits>"
// (core/store/replacing_file.cpp). A check that reads what it writes never takes these for its files.
const TEMPORARY_NAME = /\.tmp(-[0-9a-f]{12})?$/;
export const isTemporaryName = (name) => TEMPORARY_NAME.test(name);

// The text of a file the program writes, or null when there is none (not written yet, or deleted). One
// read through one open: a file replaced meanwhile is renamed over whole, so the open file is one version.
export function readWritten(path) {
  try {
    return readFileSync(path, "utf8");
  } catch (e) {
    if (e.code === "ENOENT") return null;
    throw e;
  }
}

// The files of a folder the program writes, as { name: text }, sorted by name: its temporary files left
// out, and those `keep` refuses. A file gone between the listing and its reading (renamed or deleted by
// the program meanwhile) means the listing is old: it is taken again, so what comes back is one listing,
// each file read whole. Fails when the folder does not exist.
export function writtenFiles(folder, keep = () => true) {
  for (let tries = 1; ; tries++) {
    const files = {};
    const names = readdirSync(folder).filter((name) => !isTemporaryName(name) && keep(name)).sort();
    for (const name of names) {
      const text = readWritten(join(folder, name));
      if (text === null) break;
      files[name] = text;
    }
    if (Object.keys(files).length === names.length) return files;
    // Only a program that never stops renaming in this folder keeps a listing from holding.
    if (tries === 100) throw new Error(`the files of ${folder} kept changing while they were read`);
  }
}

// The tabs' saved buffers in the session folder `folder`, as { tab id: text }: the files "<id>.sql"
// (a text set aside as "<id>.unread.sql" is not one), read as `writtenFiles` reads them.
export function tabBuffers(folder) {
  const files = writtenFiles(folder, (name) => /^[\w-]+\.sql$/.test(name));
  return Object.fromEntries(Object.entries(files).map(([name, text]) => [name.slice(0, -".sql".length), text]));
}

// The processes whose parent is `pid`.
export function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (Number(/PPid:\s+(\d+)/.exec(readFileSync(`/proc/${entry}/status`, "utf8"))?.[1]) === pid) children.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return children;
}

// Whether the process `pid` runs (a zombie does not).
export function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

// Runs one of the programs the checks use; when it is not installed the check fails saying so, rather
// than as whatever its absence would otherwise look like.
export function tool(name, args, options = {}) {
  requireTool(name);
  return execFileSync(name, args, options);
}

// Fails, naming the program, when it is not installed.
export function requireTool(name) {
  try {
    execFileSync("sh", ["-c", 'command -v "$1" >/dev/null', "sh", name], { stdio: "ignore" });
  } catch {
    throw new Error(`${name} is missing (scripts/deps installs it)`);
  }
}

// How many times longer than on an idle machine a check waits before it gives up. Deadlines only end a
// check whose condition never comes; a loaded machine does the same work several times slower.
export const PATIENCE = 4;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until `fn` gives something truthy, and gives that; fails after `timeoutMs` (times PATIENCE).
export async function until(what, fn, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs * PATIENCE;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// Starts qv-fake-oracle on a free port with a database file of its own; resolves with its base URL and
// a stop function. `extra` adds command-line switches; with `control` it also serves its control route,
// whose URL comes as `control`.
export function startFakeOracle(binary, dataDir, { db = "demo.db", extra = [], control = false } = {}) {
  return new Promise((resolve, reject) => {
    const args = ["--port", "0", "--db", join(dataDir, db), ...(control ? ["--control-port", "0"] : []), ...extra];
    const child = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no URL from qv-fake-oracle: ${out}`)), 10000 * PATIENCE);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const url = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out)?.[1];
      const route = /control route on (http:\/\/127\.0\.0\.1:\d+)/.exec(out)?.[1];
      if (url && (!control || route)) {
        clearTimeout(timer);
        resolve({ url, control: route, stop: () => child.kill("SIGTERM") });
      }
    });
    child.on("error", reject);
  });
}

// The command's value; a failed command fails the check with its error.
export async function ok(invoke, cmd, args) {
  const reply = await invoke(cmd, args);
  if (!reply.ok) throw new Error(`${cmd} failed: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

// A ConnectionInput with every key, as the page sends it; `fields` override the defaults.
export function connectionInput(fields) {
  return {
    nickname: "", baseUrl: "", username: "ADMIN", password: "Welcome1", authType: "basic",
    mcpData: false, mcpBip: false, mcpRest: false, restWrites: { post: false, patch: false, delete: false, put: false },
    mcpOic: false, mcpAtp: false, atpSchema: "", allowInvalidCerts: false, kind: "fusion",
    ...fields,
  };
}

export const KEY = { CONTROL: "\uE009", ENTER: "\uE007", ESCAPE: "\uE00C", BACKSPACE: "\uE003", END: "\uE010", HOME: "\uE011" };

// Real key presses through the driver into whatever has the page's focus: `type` presses and releases
// each character in turn, `chord` holds `keys` together and releases them in reverse.
export function keyboard(driver) {
  const perform = async (actions) => {
    const session = `/session/${driver.session}`;
    await driver.request("POST", `${session}/actions`, { actions: [{ type: "key", id: "keyboard", actions }] });
    await driver.request("DELETE", `${session}/actions`);
  };
  return {
    type: (text) => perform([...text].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }])),
    chord: (...keys) =>
      perform([...keys.map((value) => ({ type: "keyDown", value })), ...[...keys].reverse().map((value) => ({ type: "keyUp", value }))]),
  };
}

// A real click of the primary button at a point of the view. Only the primary one: WebKitWebDriver sends
// the release of any other button as a release of the primary, so the other stays held in the session
// for good, and every later key event carries it; WebKit then maps such keys from their key codes
// without Shift ("(" arrives as "9", "H" as "h"). Open context menus with `contextMenuAt` instead.
export function clickAt(driver, [x, y]) {
  return driver.request("POST", `/session/${driver.session}/actions`, {
    actions: [{
      type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", x, y, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
    }],
  });
}

// Page script: the secondary button's press at a point of the view as the page sees it (a contextmenu
// event on the element there), for the reason `clickAt` gives.
export const CONTEXT_MENU_AT = `const [x, y] = args[0];
  const target = document.elementFromPoint(x, y);
  if (!target) throw new Error("nothing at " + x + "," + y);
  target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, button: 2, buttons: 2, view: window }));`;

// The width and height of a PNG image; fails on anything else.
export function pngSize(png) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (png.length < 24 || !png.subarray(0, 8).equals(signature) || png.toString("latin1", 12, 16) !== "IHDR") {
    throw new Error(`not a PNG (${png.length} bytes)`);
  }
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

// The windows shown on the virtual display whose title matches `title`: by default the program's own
// (its message dialogs among them).
export function shownWindows(title = "Quorvane") {
  for (let tries = 1; ; tries++) {
    try {
      return tool("xdotool", ["search", "--onlyvisible", "--name", title], { stdio: "pipe" }).toString().trim().split("\n");
    } catch (e) {
      if (/is missing/.test(e.message)) throw e;
      // xdotool fails quietly when it finds none; a window gone while it looked (a dialog closing) fails it
      // with an X error: look again.
      if (!e.stderr?.toString().trim() || tries === 5) return [];
    }
  }
}

// Waits for a window titled `title` that was not there `before` (a native dialog) and hands it,
// focused, to `act`; GTK maps helper windows of its own as well: the dialog is the new one that takes
// the focus.
function onNewWindow(before, what, act, title = "Quorvane") {
  requireTool("xdotool");
  const deadline = Date.now() + 5000 * PATIENCE;
  for (;;) {
    for (const dialog of shownWindows(title).filter((w) => !before.includes(w))) {
      try {
        tool("xdotool", ["windowfocus", "--sync", dialog], { stdio: "ignore", timeout: 2000 });
        act(dialog);
        return;
      } catch {
        // gone meanwhile
      }
    }
    if (Date.now() > deadline) throw new Error(`no ${what} window`);
    execFileSync("sleep", ["0.1"]);
  }
}

// Answers the native confirmation with `answer` ("OK", or "Cancel") once it shows; "OK" is the button
// on the right, whatever it is named ("Overwrite").
export function answerConfirmation(before, answer) {
  onNewWindow(before, "confirmation", (dialog) => {
    // Cancel and OK are the left and right buttons along the dialog's bottom edge. A click, not a
    // key: xdotool's keys can change the display's key map, which later typing relies on.
    const geometry = tool("xdotool", ["getwindowgeometry", "--shell", dialog]).toString();
    const [x, y, w, h] = ["X", "Y", "WIDTH", "HEIGHT"].map((k) => Number(new RegExp(`${k}=(\\d+)`).exec(geometry)[1]));
    const at = [x + Math.round((w * (answer === "OK" ? 7 : 1)) / 8), y + h - 18].map(String);
    tool("xdotool", ["mousemove", "--sync", ...at, "click", "1"], { stdio: "ignore" });
  });
}

// Presses `key` in the native dialog titled `title` once it shows: Escape or Return, keys every key map
// has, so the display's map stays as it is.
export function keyInDialog(before, what, key, title = "Quorvane") {
  onNewWindow(before, what, () => tool("xdotool", ["key", key], { stdio: "ignore" }), title);
}

// Closes the native dialog titled `title` once it shows, with Escape.
export function closeDialogWithEscape(before, what, title = "Quorvane") {
  keyInDialog(before, what, "Escape", title);
}

// Cancels the native save dialog (titled "Save") once it shows.
export function cancelSaveDialog(before) {
  closeDialogWithEscape(before, "save dialog", "^Save$");
}

// Accepts the native save dialog (titled "Save") once it shows: with the name it offers, in the folder
// it opened in, or with `path` typed over that name.
export function acceptSaveDialog(before, path = null) {
  onNewWindow(before, "save dialog", () => {
    if (path) {
      tool("xdotool", ["key", "ctrl+a"], { stdio: "ignore" });
      tool("xdotool", ["type", path], { stdio: "ignore" });
    }
    tool("xdotool", ["key", "Return"], { stdio: "ignore" });
  }, "^Save$");
}
