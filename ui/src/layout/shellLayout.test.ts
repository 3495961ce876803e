import { describe, expect, it } from "vitest";
import {
  DEFAULT_SHELL_LAYOUT as D,
  openSectionOf,
  resizeConnectionsPanel,
  resizeSidePanel,
  shownSection,
  toggleSection,
  type SectionId,
  type ShellLayout,
} from "./shellLayout";

const at = (over: Partial<ShellLayout>): ShellLayout => ({ ...D, ...over });

describe("open section", () => {
  it.each([
    ["explorer", "explorer"],
    ["mcp", "mcp"],
    ["Explorer", null],
    ["terminal", null],
    [null, null],
  ] as const)("stored %j opens %j", (stored, open) => {
    expect(openSectionOf(at({ openSection: stored }))).toBe(open);
  });

  it.each([
    ["explorer", "explorer", null],
    ["explorer", "params", "params"],
    [null, "mcp", "mcp"],
    ["gone", "explorer", "explorer"],
  ] as const)("open %j, click %s → %j", (open, clicked, next) => {
    expect(toggleSection(at({ openSection: open }), clicked as SectionId).openSection).toBe(next);
  });

  it("a folded panel keeps the last shown section, the first before any", () => {
    expect(shownSection("params", "mcp")).toBe("params");
    expect(shownSection(null, "mcp")).toBe("mcp");
    expect(shownSection(null, null)).toBe("explorer");
  });
});

describe("panel widths", () => {
  // [starting layout, dragged width, kept panelWidth]
  const side: [Partial<ShellLayout>, number, number][] = [
    [{}, 300.4, 300],
    [{}, 300.6, 301],
    [{ panelWidth: 320 }, 0, 320], // dragged shut: the last non-zero width stays
    [{ openSection: null }, 280, 256], // no section open: nothing to remember
    [{ openSection: "nonsense" }, 280, 256],
  ];
  it.each(side)("side panel from %j dragged to %d keeps %d", (start, px, kept) => {
    expect(resizeSidePanel(at(start), px).panelWidth).toBe(kept);
  });

  const connections: [Partial<ShellLayout>, number, number][] = [
    [{}, 199.5, 200],
    [{ connectionsWidth: 300 }, 0, 300],
    [{ connectionsCollapsed: true }, 280, 256],
  ];
  it.each(connections)("connections panel from %j dragged to %d keeps %d", (start, px, kept) => {
    expect(resizeConnectionsPanel(at(start), px).connectionsWidth).toBe(kept);
  });

  it("an unchanged width is no change (nothing to send)", () => {
    const layout = at({ panelWidth: 300 });
    expect(resizeSidePanel(layout, 300.2)).toBe(layout);
    expect(resizeConnectionsPanel(layout, 256)).toBe(layout);
  });
});
