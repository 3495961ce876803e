import { Terminal } from "@xterm/xterm";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../bridge", () => ({ invoke: vi.fn(async () => null) }));
// The theme marks the root element; here there is only its class list.
vi.stubGlobal("document", { documentElement: { classList: { toggle: () => {} } } });
import { themeStore } from "../settings/theme";
import { followTheme, TERMINAL_PALETTE } from "./terminalPalette";
import {
  base64ToBytes,
  connectTerminal,
  EXIT_EVENT,
  fitAndResize,
  OUTPUT_EVENT,
  type TerminalBackEnd,
} from "./terminalSession";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const written = (term: Terminal) => new Promise<void>((resolve) => term.write("", resolve));
const screen = (term: Terminal) => {
  const lines: string[] = [];
  for (let i = 0; i < term.rows; i++) lines.push(term.buffer.active.getLine(i)?.translateToString(true) ?? "");
  return lines.join("\n").trimEnd();
};
const payload = (bytes: Uint8Array | string) =>
  btoa(String.fromCharCode(...(typeof bytes === "string" ? new TextEncoder().encode(bytes) : bytes)));

// A back end that records every call, in order, and answers each way the real
// one can: events delivered at will, a spawn that succeeds or fails, writes,
// resizes and clipboard reads that fail.
function fakeBackEnd() {
  const calls: string[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  let spawnAnswer: () => Promise<unknown> = async () => null;
  let clipboard: () => Promise<string | null> = async () => null;
  const backEnd: TerminalBackEnd = {
    listen: async (name, cb) => {
      calls.push(`listen ${name}`);
      listeners.set(name, cb);
      return () => {
        calls.push(`unlisten ${name}`);
        listeners.delete(name);
      };
    },
    spawn: (cols, rows) => {
      calls.push(`spawn ${cols}x${rows}`);
      return spawnAnswer();
    },
    write: async (data) => {
      calls.push(`write ${JSON.stringify(data)}`);
      throw "Broken pipe (os error 32)";
    },
    resize: async (cols, rows) => {
      calls.push(`resize ${cols}x${rows}`);
      throw "Bad file descriptor (os error 9)";
    },
    clipboardText: () => clipboard(),
  };
  return {
    backEnd,
    calls,
    emit: (name: string, value: unknown) => listeners.get(name)?.(value),
    failSpawn: (error: unknown) => (spawnAnswer = async () => Promise.reject(error)),
    setClipboard: (answer: () => Promise<string | null>) => (clipboard = answer),
  };
}

// The key handler the link gives the emulator, so a key press can be played to it.
function keyHandlerOf(term: Terminal) {
  let handler: ((e: KeyboardEvent) => boolean) | undefined;
  vi.spyOn(term, "attachCustomKeyEventHandler").mockImplementation((h) => (handler = h));
  return (init: Partial<KeyboardEvent>) => {
    const preventDefault = vi.fn();
    const event = { type: "keydown", key: "v", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, preventDefault, ...init };
    const passed = handler!(event as unknown as KeyboardEvent);
    return { passed, prevented: preventDefault.mock.calls.length > 0 };
  };
}

afterEach(() => themeStore.set("dark"));

describe("base64ToBytes", () => {
  it("decodes standard base64 to the exact bytes and takes anything else as none", () => {
    const every = Uint8Array.from({ length: 256 }, (_, i) => i);
    const cases: [unknown, number[]][] = [
      ["aGk=", [104, 105]],
      ["", []],
      [payload(every), [...every]],
      ["not base64!", []],
      [null, []],
      [42, []],
    ];
    for (const [given, expected] of cases) expect([...base64ToBytes(given)], String(given)).toEqual(expected);
  });
});

describe("connectTerminal", () => {
  it("listens to both events before it spawns, writes output bytes as they come and the exit line", async () => {
    const term = new Terminal({ cols: 40, rows: 5, allowProposedApi: true });
    const fake = fakeBackEnd();
    const disconnect = connectTerminal(term, fake.backEnd);
    await flush();
    expect(fake.calls).toEqual([`listen ${OUTPUT_EVENT}`, `listen ${EXIT_EVENT}`, "spawn 40x5"]);

    // "é" and "€" each split over two payloads, and a 4-byte character over three.
    const bytes = new TextEncoder().encode("café €5 😀!\r\n");
    const cuts = [4, 8, 10, 12, 13, bytes.length];
    let from = 0;
    for (const cut of cuts) {
      fake.emit(OUTPUT_EVENT, payload(bytes.slice(from, cut)));
      from = cut;
    }
    fake.emit(EXIT_EVENT, null);
    await written(term);
    expect(screen(term)).toBe("café €5 😀!\n\n[process exited]");

    disconnect();
    expect(fake.calls.slice(3)).toEqual([`unlisten ${OUTPUT_EVENT}`, `unlisten ${EXIT_EVENT}`]);
    term.dispose();
  });

  it("shows a failed start in red with the error's text", async () => {
    const cases: [unknown, string][] = [
      ["spawn failed: No such file or directory (os error 2)", "spawn failed: No such file or directory (os error 2)"],
      [{ message: "openpty failed: Too many open files (os error 24)" }, "openpty failed: Too many open files (os error 24)"],
    ];
    for (const [error, text] of cases) {
      const term = new Terminal({ cols: 80, rows: 3, allowProposedApi: true });
      const fake = fakeBackEnd();
      fake.failSpawn(error);
      connectTerminal(term, fake.backEnd);
      await flush();
      await written(term);
      expect(screen(term)).toBe(`Failed to start terminal: ${text}`);
      const cell = term.buffer.active.getLine(0)!.getCell(0)!;
      expect([cell.isFgPalette(), cell.getFgColor()]).toEqual([true, 1]);
      term.dispose();
    }
  });

  it("starts nothing when it ends before the listeners are registered", async () => {
    const term = new Terminal({ allowProposedApi: true });
    const fake = fakeBackEnd();
    connectTerminal(term, fake.backEnd)();
    await flush();
    expect(fake.calls).toEqual([`listen ${OUTPUT_EVENT}`, `listen ${EXIT_EVENT}`, `unlisten ${OUTPUT_EVENT}`, `unlisten ${EXIT_EVENT}`]);
    term.dispose();
  });

  it("sends typed data to the shell, ignoring failures", async () => {
    const term = new Terminal({ allowProposedApi: true });
    const fake = fakeBackEnd();
    connectTerminal(term, fake.backEnd);
    await flush();
    term.input("ls\r");
    await flush();
    expect(fake.calls.at(-1)).toBe('write "ls\\r"');
    term.dispose();
  });

  it("pastes the shell's clipboard text on Ctrl+V or Cmd+V, bracketed when the shell asks", async () => {
    const term = new Terminal({ allowProposedApi: true });
    const press = keyHandlerOf(term);
    const fake = fakeBackEnd();
    connectTerminal(term, fake.backEnd);
    await flush();
    const writes = () => fake.calls.filter((c) => c.startsWith("write"));

    fake.setClipboard(async () => "echo one\necho two");
    expect(press({ ctrlKey: true })).toEqual({ passed: false, prevented: true });
    await flush();
    expect(writes()).toEqual(['write "echo one\\recho two"']);

    fake.emit(OUTPUT_EVENT, payload("\x1b[?2004h"));  // the shell turns bracketed paste on
    await written(term);
    expect(press({ metaKey: true, key: "V" }).passed).toBe(false);
    await flush();
    expect(writes().at(-1)).toBe('write "\\u001b[200~echo one\\recho two\\u001b[201~"');

    // An empty or unreadable clipboard pastes nothing; other keys pass through.
    for (const answer of [async () => "", async () => null, async () => Promise.reject("no display")]) {
      fake.setClipboard(answer);
      press({ ctrlKey: true });
      await flush();
    }
    expect(writes()).toHaveLength(2);
    expect(press({ ctrlKey: true, shiftKey: true })).toEqual({ passed: true, prevented: false });
    expect(press({ ctrlKey: true, key: "c" })).toEqual({ passed: true, prevented: false });
    expect(press({ key: "v" })).toEqual({ passed: true, prevented: false });
    expect(press({ type: "keyup", ctrlKey: true })).toEqual({ passed: false, prevented: false });
    term.dispose();
  });
});

describe("fitAndResize", () => {
  it("sends the fitted size, and nothing while the view proposes none", async () => {
    const term = new Terminal({ cols: 80, rows: 24, allowProposedApi: true });
    const fake = fakeBackEnd();
    const cases: [{ cols: number; rows: number } | undefined, string[]][] = [
      [undefined, []],
      [{ cols: NaN, rows: NaN }, []],
      [{ cols: 0, rows: 10 }, []],
      [{ cols: 100, rows: 30 }, ["fit", "resize 100x30"]],
    ];
    for (const [proposed, expected] of cases) {
      const before = fake.calls.length;
      const fitter = {
        proposeDimensions: () => proposed,
        fit: () => {
          fake.calls.push("fit");
          term.resize(proposed!.cols, proposed!.rows);
        },
      };
      fitAndResize(term, fitter, fake.backEnd);
      await flush();
      expect(fake.calls.slice(before), JSON.stringify(proposed)).toEqual(expected);
    }
    term.dispose();
  });
});

describe("followTheme", () => {
  it("puts the emulator on the theme's palette at once and at every switch, until it stops", () => {
    const term = new Terminal({ allowProposedApi: true });
    themeStore.set("light");
    const stop = followTheme(term);
    expect(term.options.theme).toEqual(TERMINAL_PALETTE.light);
    themeStore.set("dark");
    expect(term.options.theme).toEqual(TERMINAL_PALETTE.dark);
    expect(TERMINAL_PALETTE.dark.background).not.toBe(TERMINAL_PALETTE.light.background);
    stop();
    themeStore.set("light");
    expect(term.options.theme).toEqual(TERMINAL_PALETTE.dark);
    term.dispose();
  });
});
