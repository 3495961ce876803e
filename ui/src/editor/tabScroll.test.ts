import { describe, expect, it } from "vitest";
import { scrollToShow } from "./tabScroll";

// A strip 300 wide with a 30 wide "+" pinned at its right end: 270 for tabs.
describe("scrolling the active tab into view", () => {
  it.each([
    ["a tab in view stays where it is", 100, 150, 250, 100],
    ["a tab cut at the left end shows from its start", 100, 80, 180, 80],
    ["a tab left of the view", 500, 0, 100, 0],
    ["a tab under the pinned button moves clear of it", 0, 200, 290, 20],
    ["a tab right of the view ends at the button", 0, 900, 1000, 730],
    ["a tab wider than the room shows its start", 0, 400, 800, 400],
  ])("%s", (_name, scroll, start, end, expected) => {
    expect(scrollToShow(scroll, 300, start, end, 30)).toBe(expected);
  });
});
