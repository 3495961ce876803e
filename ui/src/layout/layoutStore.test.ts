import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../bridge", () => ({ invoke }));

async function freshStore() {
  vi.resetModules();
  return import("./layoutStore");
}

describe("shell layout store", () => {
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    invoke.mockReset();
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => warn.mockRestore());

  it("counts as loaded with the stored layout", async () => {
    const { layoutStore, loadShellLayout } = await freshStore();
    const stored = { panelWidth: 300, openSection: null, connectionsWidth: 200, connectionsCollapsed: true, collapsedKinds: ["oic"] };
    invoke.mockResolvedValueOnce(stored);
    expect(layoutStore.get().loaded).toBe(false);
    await loadShellLayout();
    expect(layoutStore.get()).toEqual({ layout: stored, loaded: true });
  });

  it("keeps the defaults and warns when the layout can't be loaded", async () => {
    const { layoutStore, loadShellLayout } = await freshStore();
    invoke.mockRejectedValueOnce("disk on fire");
    await loadShellLayout();
    expect(layoutStore.get().loaded).toBe(true);
    expect(layoutStore.get().layout.panelWidth).toBe(256);
    expect(warn).toHaveBeenCalledWith("Couldn't load the shell layout:", "disk on fire");
  });

  it("sends the whole record on every change, and nothing for a non-change", async () => {
    const { layoutActions, layoutStore } = await freshStore();
    invoke.mockResolvedValue(null);
    layoutActions.sidePanelResized(280);
    layoutActions.sidePanelResized(280.3);
    layoutActions.toggleSection("explorer");
    layoutActions.setConnectionsCollapsed(true);
    layoutActions.setCollapsedKinds(["atp"]);
    const sent = invoke.mock.calls.map(([cmd, args]) => [cmd, args.layout]);
    expect(sent).toEqual([
      ["set_shell_layout", { panelWidth: 280, openSection: "explorer", connectionsWidth: 256, connectionsCollapsed: false, collapsedKinds: [] }],
      ["set_shell_layout", { panelWidth: 280, openSection: null, connectionsWidth: 256, connectionsCollapsed: false, collapsedKinds: [] }],
      ["set_shell_layout", { panelWidth: 280, openSection: null, connectionsWidth: 256, connectionsCollapsed: true, collapsedKinds: [] }],
      ["set_shell_layout", { panelWidth: 280, openSection: null, connectionsWidth: 256, connectionsCollapsed: true, collapsedKinds: ["atp"] }],
    ]);
    expect(layoutStore.get().layout.collapsedKinds).toEqual(["atp"]);
  });

  it("keeps the change in memory when saving fails", async () => {
    const { layoutActions, layoutStore } = await freshStore();
    invoke.mockRejectedValue("read-only");
    layoutActions.toggleSection("mcp");
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("Couldn't save the shell layout:", "read-only"));
    expect(layoutStore.get().layout.openSection).toBe("mcp");
  });
});
