// Run clicked. A busy page takes a click before keys typed just before it, and
// the person may show another tab before those keys are in: the run belongs to
// what was clicked. It takes the tab shown, its connection and its caret or
// selection at the click, waits for the keys typed before the click (they
// reach that tab wherever the keyboard is by then), and runs that tab's text
// as it then stands; a tab closed meanwhile runs nothing. A second click or a
// run key meanwhile is the same run. Run pressed by the keyboard runs at once:
// its keys come in order.
import type { MouseEvent } from "react";
import { connectionsStore } from "../connections/connectionsStore";
import { closeCompletionList, currentEditor, focusShownEditor, runTargetOf } from "../editor/editorHandle";
import { heldRunTarget } from "../editor/heldPlace";
import { heldAt, keysBefore, pressOf } from "../lib/lateKeys";
import { tabsStore } from "../session/tabStore";
import { holdRuns, runTab } from "./runStore";

export async function runClicked(e: MouseEvent): Promise<void> {
  const press = pressOf(e.nativeEvent);
  const tabId = tabsStore.get().activeTabId;
  const connectionId = connectionsStore.get().activeId;
  const editor = currentEditor();
  // The editor shows the shown tab: what it holds now, for a click whose keys went elsewhere.
  const atClick = editor && runTargetOf(editor);
  if (press) focusShownEditor();
  if (!tabId) return;
  const release = holdRuns(tabId);
  if (!release) return;
  try {
    await keysBefore(press);
  } finally {
    release();
  }
  const tab = tabsStore.get().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  const shown = currentEditor();
  if (shown) closeCompletionList(shown);
  const target = heldRunTarget(heldAt(press), tabId) ?? atClick ?? { text: tab.sql, selection: null, cursorOffset: 0 };
  await runTab(tabId, target, connectionId);
}
