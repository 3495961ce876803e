// The workbench row: activity bar, side panel, centre column and connections
// panel, with the two outer panels' widths and folds kept in the shell layout.
import { useEffect, useRef, type RefObject } from "react";
import { Group, Panel, usePanelRef, type PanelImperativeHandle, type PanelSize } from "react-resizable-panels";
import { layoutActions, layoutStore, useShellLayout } from "../layout/layoutStore";
import { DEFAULT_SHELL_LAYOUT, openSectionOf } from "../layout/shellLayout";
import { ConnectionsPanel } from "../connections/panel/ConnectionsPanel";
import { ActivityBar } from "./ActivityBar";
import { CentreColumn } from "./CentreColumn";
import { Divider } from "./Divider";
import { SidePanel } from "./SidePanel";

const OUTER_PANEL = {
  minSize: "12rem",
  maxSize: "28rem",
  collapsible: true,
  collapsedSize: 0,
  // A window resize goes to the centre column; the side panels keep their pixels.
  groupResizeBehavior: "preserve-pixel-size",
} as const;

// The panels start at the default width; the stored widths are applied once
// loaded. (A changing defaultSize would re-register the panel mid-drag.)
const SIDE_DEFAULT = `${DEFAULT_SHELL_LAYOUT.panelWidth}px`;
const CONNECTIONS_DEFAULT = `${DEFAULT_SHELL_LAYOUT.connectionsWidth}px`;

/** Once the layout is loaded, folds or unfolds a panel (at its stored width) to follow the layout. */
function useFollowFold(panel: RefObject<PanelImperativeHandle | null>, loaded: boolean, unfolded: boolean, width: () => number) {
  useEffect(() => {
    const p = panel.current;
    if (!loaded || !p) return;
    if (unfolded) p.resize(`${width()}px`);
    else if (!p.isCollapsed()) p.collapse();
    // width is read, not followed: drags change it while the panel already has that size.
  }, [panel, loaded, unfolded]);
}

function onSideResize(size: PanelSize) {
  const { layout, loaded } = layoutStore.get();
  if (!loaded) return;
  // Dragged shut: the section closes and the last width is kept.
  if (size.inPixels < 1) return void (openSectionOf(layout) && layoutActions.closeSection());
  layoutActions.sidePanelResized(size.inPixels);
}

function onConnectionsResize(size: PanelSize) {
  const { layout, loaded } = layoutStore.get();
  if (!loaded) return;
  if (size.inPixels < 1) return void (!layout.connectionsCollapsed && layoutActions.setConnectionsCollapsed(true));
  layoutActions.connectionsResized(size.inPixels);
}

export function Workbench() {
  const { layout, loaded } = useShellLayout();
  const sideOpen = openSectionOf(layout) !== null;
  const connectionsOpen = !layout.connectionsCollapsed;
  const current = useRef(layout);
  current.current = layout;
  const side = usePanelRef();
  const connections = usePanelRef();
  useFollowFold(side, loaded, sideOpen, () => current.current.panelWidth);
  useFollowFold(connections, loaded, connectionsOpen, () => current.current.connectionsWidth);

  return (
    <div className="flex min-h-0 flex-1 gap-gap p-gap pb-0">
      <ActivityBar />
      <Group id="workbench" orientation="horizontal" className="min-w-0 flex-1">
        <Panel id="side" panelRef={side} defaultSize={SIDE_DEFAULT} onResize={onSideResize} {...OUTER_PANEL}>
          <SidePanel />
        </Panel>
        <Divider across="x" loaded={loaded} folded={!sideOpen} />
        <Panel id="centre" minSize="24rem">
          <CentreColumn loaded={loaded} />
        </Panel>
        <Divider across="x" loaded={loaded} folded={!connectionsOpen} />
        <Panel
          id="connections"
          panelRef={connections}
          defaultSize={CONNECTIONS_DEFAULT}
          onResize={onConnectionsResize}
          {...OUTER_PANEL}
        >
          <ConnectionsPanel />
        </Panel>
      </Group>
    </div>
  );
}
