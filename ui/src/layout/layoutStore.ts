// The layout in memory: defaults until load_shell_layout answers, then the
// stored record; every change replaces it and sends the whole record.
import { invoke } from "../bridge";
import { warn, WARN } from "../lib/consoleWarnings";
import { createStore, useStore } from "../lib/store";
import {
  DEFAULT_SHELL_LAYOUT,
  resizeConnectionsPanel,
  resizeSidePanel,
  toggleSection,
  type SectionId,
  type ShellLayout,
} from "./shellLayout";

type LayoutState = { layout: ShellLayout; loaded: boolean };

export const layoutStore = createStore<LayoutState>({ layout: DEFAULT_SHELL_LAYOUT, loaded: false });

export function useShellLayout(): LayoutState {
  return useStore(layoutStore);
}

export async function loadShellLayout(): Promise<void> {
  let layout = layoutStore.get().layout;
  try {
    layout = { ...DEFAULT_SHELL_LAYOUT, ...(await invoke("load_shell_layout")) };
  } catch (e) {
    warn(WARN.layoutLoad, e);
  }
  layoutStore.set({ layout, loaded: true });
}

function change(rule: (layout: ShellLayout) => ShellLayout): void {
  const { layout, loaded } = layoutStore.get();
  const next = rule(layout);
  if (next === layout) return;
  layoutStore.set({ layout: next, loaded });
  invoke("set_shell_layout", { layout: next }).catch((e) => warn(WARN.layoutSave, e));
}

export const layoutActions = {
  toggleSection: (id: SectionId) => change((l) => toggleSection(l, id)),
  closeSection: () => change((l) => (l.openSection === null ? l : { ...l, openSection: null })),
  sidePanelResized: (px: number) => change((l) => resizeSidePanel(l, px)),
  connectionsResized: (px: number) => change((l) => resizeConnectionsPanel(l, px)),
  setConnectionsCollapsed: (collapsed: boolean) =>
    change((l) => (l.connectionsCollapsed === collapsed ? l : { ...l, connectionsCollapsed: collapsed })),
  setCollapsedKinds: (kinds: string[]) => change((l) => ({ ...l, collapsedKinds: kinds })),
};
