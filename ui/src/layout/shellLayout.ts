// The window layout record and the rules that change it. Pure: the store in
// ./layoutStore decides when the record is loaded and sent.

export type SectionId = "explorer" | "params" | "mcp";

export const SIDE_SECTIONS: readonly { id: SectionId; label: string }[] = [
  { id: "explorer", label: "Explorer" },
  { id: "params", label: "Params" },
  { id: "mcp", label: "MCP" },
];

export type ShellLayout = {
  panelWidth: number;
  openSection: string | null;
  connectionsWidth: number;
  connectionsCollapsed: boolean;
  collapsedKinds: string[];
};

export const DEFAULT_SHELL_LAYOUT: ShellLayout = {
  panelWidth: 256,
  openSection: "explorer",
  connectionsWidth: 256,
  connectionsCollapsed: false,
  collapsedKinds: [],
};

/** The open section, or null when the stored name names none of the sections. */
export function openSectionOf(layout: ShellLayout): SectionId | null {
  return SIDE_SECTIONS.find((s) => s.id === layout.openSection)?.id ?? null;
}

/** Clicking the open section's button closes the panel; any other opens that section. */
export function toggleSection(layout: ShellLayout, id: SectionId): ShellLayout {
  return { ...layout, openSection: openSectionOf(layout) === id ? null : id };
}

/** A drag of the side panel: only a non-zero width of an open panel is kept. */
export function resizeSidePanel(layout: ShellLayout, widthPx: number): ShellLayout {
  const width = Math.round(widthPx);
  if (width <= 0 || openSectionOf(layout) === null || width === layout.panelWidth) return layout;
  return { ...layout, panelWidth: width };
}

/** A drag of the connections panel: only a non-zero width of an unfolded panel is kept. */
export function resizeConnectionsPanel(layout: ShellLayout, widthPx: number): ShellLayout {
  const width = Math.round(widthPx);
  if (width <= 0 || layout.connectionsCollapsed || width === layout.connectionsWidth) return layout;
  return { ...layout, connectionsWidth: width };
}

/** The section whose content the side panel shows: the open one, else the one shown last. */
export function shownSection(open: SectionId | null, lastShown: SectionId | null): SectionId {
  return open ?? lastShown ?? SIDE_SECTIONS[0].id;
}
