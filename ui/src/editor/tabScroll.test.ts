import { describe, expect, it } from "vitest";
import { MIN_THUMB, scrollForDrag, scrollToShow, thumbOf } from "./tabScroll";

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

// A view 300 wide over 1200 of tabs: a thumb a quarter of the track, moving over the other 225.
describe("the strip's scroll thumb", () => {
  it.each([
    ["no thumb while everything fits", 0, 300, 300, null],
    ["no thumb for less than a pixel hidden", 0, 300, 300.5, null],
    ["at the start", 0, 300, 1200, { left: 0, width: 75 }],
    ["half way", 450, 300, 1200, { left: 112.5, width: 75 }],
    ["at the end", 900, 300, 1200, { left: 225, width: 75 }],
    ["an offset past the end counts as the end", 950, 300, 1200, { left: 225, width: 75 }],
    ["never thinner than the least width", 0, 300, 30000, { left: 0, width: MIN_THUMB }],
  ])("%s", (_name, scroll, view, content, thumb) => {
    expect(thumbOf(scroll, view, content)).toEqual(thumb);
  });

  it.each([
    ["a drag across the free track scrolls across the hidden part", 0, 225, 900],
    ["a drag part way scrolls in proportion", 300, 75, 600],
    ["a drag past either end stops there", 600, 1000, 900],
    ["a drag back past the start stops there", 300, -1000, 0],
  ])("%s", (_name, from, dx, scroll) => {
    expect(scrollForDrag(from, dx, 300, 1200)).toBe(scroll);
  });
});
