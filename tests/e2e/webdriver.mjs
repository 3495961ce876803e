// A minimal W3C WebDriver client over fetch, and the WebKitWebDriver process it talks to.
import { spawn } from "node:child_process";
import { PATIENCE, childrenOf, running } from "./checks/support.mjs";
import { createServer } from "node:net";
import { readFileSync } from "node:fs";

// The ports the system hands out to outgoing connections and to a listen on port 0.
function ephemeralPorts() {
  try {
    const [low, high] = readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/).map(Number);
    if (low > 0 && high >= low) return { low, high };
  } catch {
    // no such file: the usual range
  }
  return { low: 32768, high: 60999 };
}

// Whether a listener can take `port` on `host` now (a host the machine lacks counts as free).
function canListen(port, host) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once("error", (e) => resolve(e.code === "EADDRNOTAVAIL" || e.code === "EAFNOSUPPORT"));
    server.listen({ port, host, exclusive: true }, () => server.close(() => resolve(true)));
  });
}

// A port that nothing listens on, outside the system's range for outgoing connections: no other
// program's connection can take it before the program under test listens there, as it can take a port
// that a listen on port 0 found and let go. Chosen at random, so runs side by side seldom try the same.
export async function freePort() {
  const { low, high } = ephemeralPorts();
  const spans = [[10000, low - 1], [high + 1, 65535]].filter(([from, to]) => to >= from);
  const width = spans.reduce((sum, [from, to]) => sum + to - from + 1, 0);
  for (let tries = 0; tries < 100; tries++) {
    let port = Math.floor(Math.random() * width);
    for (const [from, to] of spans) {
      if (port <= to - from) {
        port += from;
        break;
      }
      port -= to - from + 1;
    }
    if ((await canListen(port, "127.0.0.1")) && (await canListen(port, "::1"))) return port;
  }
  throw new Error(`no free port outside the range ${low}-${high}`);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The processes below `pid`: the program the driver started and the program's own (its web processes).
function descendants(pid) {
  const found = childrenOf(pid);
  for (let i = 0; i < found.length; i++) found.push(...childrenOf(found[i]));
  return found;
}

// Page script: a one-pixel element in the view's corner, out of the pointer's way, repainted in another
// fully transparent colour at each call.
const REPAINT_A_CLEAR_PIXEL = `let pixel = document.getElementById("qv-test-repaint");
  if (!pixel) {
    pixel = document.createElement("div");
    pixel.id = "qv-test-repaint";
    Object.assign(pixel.style, { position: "fixed", left: "0", top: "0", width: "1px", height: "1px", pointerEvents: "none" });
    document.body.append(pixel);
  }
  pixel.style.backgroundColor = pixel.style.backgroundColor === "rgba(0, 0, 0, 0)" ? "rgba(255, 255, 255, 0)" : "rgba(0, 0, 0, 0)";`;

export class Driver {
  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
    this.session = null;
  }

  // Starts WebKitWebDriver on a free loopback port; its output (and the program's) goes to `log`.
  static async start(log, env) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", log, log] });
    const driver = new Driver(port, child);
    for (let i = 0; i < 100; i++) {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
      try {
        const status = await driver.request("GET", "/status");
        if (status.ready !== false) return driver;
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    throw new Error("WebKitWebDriver did not answer /status");
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  async newSession(binary, args = []) {
    const capabilities = { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } };
    const value = await this.request("POST", "/session", { capabilities });
    this.session = value.sessionId;
    // Long enough for any in-page wait of the checks (their own deadlines end them first).
    await this.request("POST", `/session/${this.session}/timeouts`, { script: 300000 });
    return value;
  }

  // Runs `body` as an async function in the page with `args`; returns its value or throws its error.
  async inPage(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ v }), (e) => done({ e: String((e && e.message) || e) }));`;
    const r = await this.request("POST", `/session/${this.session}/execute/async`, { script, args });
    if (r && "e" in r) throw new Error(`page: ${r.e}`);
    return r?.v;
  }

  // The view as a PNG image. Drawing without accelerated compositing, WebKit answers a screenshot request
  // at the view's next paint, and a page at rest never paints: until the answer comes, a pixel in the
  // corner is repainted in turns of two fully transparent colours, which leaves the image as it was.
  async screenshot() {
    let answered = false;
    const shot = this.request("GET", `/session/${this.session}/screenshot`).finally(() => (answered = true));
    // Awaited below; a refusal that comes while a repaint is awaited must not end the process unhandled.
    shot.catch(() => {});
    try {
      while (!answered) {
        await this.inPage(REPAINT_A_CLEAR_PIXEL).catch(() => {});
        await Promise.race([shot.catch(() => {}), sleep(100)]);
      }
    } finally {
      await this.inPage(`document.getElementById("qv-test-repaint")?.remove();`).catch(() => {});
    }
    return Buffer.from(await shot, "base64");
  }

  // Ends the session and the driver, then waits for the program and its web processes to end: until
  // they have, they may still write into their data folder, which the caller is about to remove.
  async stop() {
    // A child ended by a signal has no exit code, only its signal.
    const driverRuns = this.child.exitCode === null && this.child.signalCode === null;
    const started = driverRuns ? descendants(this.child.pid) : [];
    if (this.session) await this.request("DELETE", `/session/${this.session}`).catch(() => {});
    this.session = null;
    if (driverRuns) {
      this.child.kill("SIGTERM");
      await new Promise((r) => this.child.once("exit", r));
    }
    const deadline = Date.now() + 15000 * PATIENCE;
    while (started.some(running)) {
      if (Date.now() > deadline) {
        console.log(`processes still running after the driver stopped: ${started.filter(running).join(", ")}`);
        return;
      }
      await sleep(50);
    }
  }
}
