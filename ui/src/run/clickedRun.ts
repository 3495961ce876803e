// Run clicked. A busy page takes a click before keys typed just before it, and
// the person may show another tab before those keys are in: the run belongs to
// what was clicked. It takes the tab shown, its connection and its caret or
// selection at the click, waits for the keys typed before the click (they
// reach that tab wherever the keyboard is by then), and runs that tab's text
// as it then stands; a tab closed meanwhile runs nothing. The wait is the
// tab's run (see runTab): a second click or a run key meanwhile joins it. Run
// pressed by the keyboard runs at once: its keys come in order.
import type { MouseEvent } from "react";
import { connectionsStore } from "../connections/connectionsStore";
import { closeCompletionList, currentEditor, focusShownEditor, runTargetOf } from "../editor/editorHandle";
import { heldRunTarget } from "../editor/heldPlace";
import { heldAt, keysBefore, pressOf } from "../lib/lateKeys";
import { tabsStore } from "../session/tabStore";
import { runTab } from "./runStore";

export function runClicked(e: MouseEvent): Promise<void> {
  const press = pressOf(e.nativeEvent);
  const tabId = tabsStore.get().activeTabId;
  const connectionId = connectionsStore.get().activeId;
  const editor = currentEditor();
  // The editor shows the shown tab: what it holds now, for a click whose keys went elsewhere.
  const atClick = editor && runTargetOf(editor);
  if (press) focusShownEditor();
  if (!tabId) return Promise.resolve();
  const target = async () => {
    await keysBefore(press);
    const tab = tabsStore.get().tabs.find((t) => t.id === tabId);
    if (!tab) return null;
    const shown = currentEditor();
    if (shown) closeCompletionList(shown);
    return heldRunTarget(heldAt(press), tabId) ?? atClick ?? { text: tab.sql, selection: null, cursorOffset: 0 };
  };
  return runTab(tabId, target, connectionId);
}
