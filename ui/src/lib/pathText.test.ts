import { describe, expect, it } from "vitest";
import { shownPath } from "./pathText";

describe("carried paths as shown", () => {
  it.each([
    ["/w/report\u0000FF.sql", "/w/report\uFFFD.sql"],
    // Each escaped byte shows as one U+FFFD; digits around an escape stay.
    ["/w/a\u0000E2\u000082/b", "/w/a\uFFFD\uFFFD/b"],
    ["/w/\u0000FFAB", "/w/\uFFFDAB"],
    // A real U+FFFD, and paths without escapes, show as they are.
    ["/w/report\uFFFD.sql", "/w/report\uFFFD.sql"],
    ["/w/plain.sql", "/w/plain.sql"],
  ])("%j", (carried, shown) => expect(shownPath(carried)).toBe(shown));
});
