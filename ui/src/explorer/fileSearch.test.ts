import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { FileSearch, type SearchAsk, type SearchView } from "./fileSearch";
import { searchStatus, type SearchAnswer } from "./searchStatus";

const answer = (more: Partial<SearchAnswer> = {}): SearchAnswer => ({
  hits: [], truncated: false, indexing: false, partial: false, indexed: 10, ...more,
});
const hits = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `f${i}`, path: `/w/f${i}`, isDir: false }));

describe("the status line", () => {
  it.each([
    ["the error after a failure", answer(), "Permission denied", "Permission denied"],
    ["before the first answer", null, null, "Searching…"],
    ["while indexing", answer({ indexing: true, hits: hits(1), indexed: 12345 }), null, "Indexing sql… 1 match so far · 12,345 entries read"],
    ["no matches", answer(), null, "No matches in sql"],
    ["one match", answer({ hits: hits(1) }), null, "1 match · names and paths only"],
    ["counts", answer({ hits: hits(3) }), null, "3 matches · names and paths only"],
    ["best only", answer({ hits: hits(200), truncated: true }), null, "200 matches · names and paths only · best only"],
    [
      "folder too large",
      answer({ hits: hits(2), partial: true, indexed: 1000000 }),
      null,
      "2 matches · names and paths only · folder too large — only the first 1,000,000 entries are searched",
    ],
    [
      "too large and still no match",
      answer({ partial: true, truncated: false, indexed: 2000000 }),
      null,
      "No matches in sql · folder too large — only the first 2,000,000 entries are searched",
    ],
  ])("%s", (_, a, error, text) => expect(searchStatus("sql", a, error, "en-US")).toBe(text));

  it("groups digits as the locale does", () => {
    expect(searchStatus("sql", answer({ indexing: true, indexed: 1234567 }), null, "de-DE")).toBe(
      "Indexing sql… 0 matches so far · 1.234.567 entries read",
    );
  });
});

describe("when search_paths is asked", () => {
  let ask: Mock<SearchAsk>;
  let views: SearchView[];
  let search: FileSearch;
  beforeEach(() => {
    vi.useFakeTimers();
    ask = vi.fn<SearchAsk>(async () => answer());
    views = [];
    search = new FileSearch(ask, (v) => views.push(v));
  });
  afterEach(() => vi.useRealTimers());

  it("three quick characters make one call, 100 ms after the last", async () => {
    for (const query of ["rep", "repo", "repor"]) {
      search.update({ root: "/w", query }, false);
      await vi.advanceTimersByTimeAsync(40);
    }
    expect(ask).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(59);
    expect(ask).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(ask.mock.calls).toEqual([["/w", "repor", 200]]);
  });

  it("a one-character query makes none, and clears the last answer", async () => {
    search.update({ root: "/w", query: "re" }, false);
    await vi.advanceTimersByTimeAsync(100);
    search.update({ root: "/w", query: "r" }, false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(ask).toHaveBeenCalledTimes(1);
    expect(views.at(-1)).toEqual({ answer: null, error: null, busy: false });
  });

  it("asks again 300 ms after each answer that says indexing, and stops when it no longer does", async () => {
    ask.mockResolvedValueOnce(answer({ indexing: true })).mockResolvedValueOnce(answer({ indexing: true }));
    search.update({ root: "/w", query: "abc" }, false);
    await vi.advanceTimersByTimeAsync(100);
    expect(ask).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(299);
    expect(ask).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(ask).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(300);
    expect(ask).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(3000);
    expect(ask).toHaveBeenCalledTimes(3);
    expect(views.at(-1)).toMatchObject({ busy: false, answer: { indexing: false } });
  });

  it("a newer query cancels the pending repeat and drops an answer still on its way", async () => {
    let answerOld!: (a: SearchAnswer) => void;
    ask.mockImplementationOnce(() => new Promise((done) => (answerOld = done)));
    search.update({ root: "/w", query: "old" }, false);
    await vi.advanceTimersByTimeAsync(100);
    search.update({ root: "/w", query: "new" }, false);
    answerOld(answer({ hits: hits(5), indexing: true }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(ask.mock.calls.map((c) => c[1])).toEqual(["old", "new"]);
    expect(views.some((v) => v.answer?.hits.length === 5)).toBe(false);
  });

  it("a new root clears the answer at once; a failure shows its error", async () => {
    ask.mockResolvedValueOnce(answer({ hits: hits(2) })).mockRejectedValueOnce("/x is not a folder");
    search.update({ root: "/w", query: "ab" }, false);
    await vi.advanceTimersByTimeAsync(100);
    search.update({ root: "/x", query: "ab" }, true);
    expect(views.at(-1)?.answer).toBeNull();
    await vi.advanceTimersByTimeAsync(100);
    expect(views.at(-1)).toEqual({ answer: null, error: "/x is not a folder", busy: false });
  });
});
