// The anchor pages' side of their bare window (bench/page_anchor_host.cpp): what they say goes to its
// standard output as one line, each line of its standard input is a go for the page, and a page of rows
// is asked for and answered as the program's back end would answer it.

type Handler = { postMessage(message: string): void };

function handler(): Handler | null {
  const w = window as unknown as { webkit?: { messageHandlers?: { anchor?: Handler } } };
  return w.webkit?.messageHandlers?.anchor ?? null;
}

/** Writes "[anchor] <text>" on the host's standard output. */
export function say(text: string): void {
  handler()?.postMessage(`say ${text}`);
}

/** Calls `listener` with each line the window reads: the benchmark's go for the next step. */
export function onGo(listener: (line: string) => void): void {
  (window as unknown as { __anchorGo: (line: string) => void }).__anchorGo = listener;
}

const waiting: ((rows: string[][]) => void)[] = [];
(window as unknown as { __anchorPage: (rows: string[][]) => void }).__anchorPage = (rows) => waiting.shift()?.(rows);

/** Rows `offset` on, at most `size` of them, as cell texts. */
export function fetchPage(offset: number, size: number): Promise<string[][]> {
  return new Promise((done) => {
    waiting.push(done);
    handler()?.postMessage(`page ${offset} ${size}`);
  });
}

/** A number the window was opened with (`?name=value`), or the fallback. */
export function param(name: string, fallback: number): number {
  const value = Number(new URLSearchParams(location.search).get(name));
  return Number.isFinite(value) && value > 0 ? value : fallback;
}
