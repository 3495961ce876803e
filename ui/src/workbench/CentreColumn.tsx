// The centre column: editor above, bottom panel below, split 55/45 unless the
// session holds the user's own split.
import { Group, Panel, useDefaultLayout } from "react-resizable-panels";
import { EditorArea } from "../editor/EditorArea";
import { BottomPanel } from "../results/BottomPanel";
import { splitLayoutStorage } from "../session/sessionExtras";
import { Divider } from "./Divider";

export const SPLIT_GROUP_ID = "editor-results";

export function CentreColumn({ loaded }: { loaded: boolean }) {
  // Only a drag writes the split into the session; mounting or a window resize does not.
  const { defaultLayout, onLayoutChanged } = useDefaultLayout({
    id: SPLIT_GROUP_ID,
    storage: splitLayoutStorage,
    onlySaveAfterUserInteractions: true,
  });
  return (
    <Group
      id={SPLIT_GROUP_ID}
      orientation="vertical"
      defaultLayout={defaultLayout}
      onLayoutChanged={onLayoutChanged}
      className="h-full"
    >
      <Panel id="editor" defaultSize="55%" minSize="20px">
        <EditorArea />
      </Panel>
      <Divider across="y" loaded={loaded} />
      <Panel id="results" defaultSize="45%" minSize="15px">
        <BottomPanel />
      </Panel>
    </Group>
  );
}
