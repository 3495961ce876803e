// Closing tabs without losing typed text: a close (the cross, Close, Close
// Others, Close to the Right) that would drop unsaved text asks first, once,
// naming every such tab; without such a tab it closes at once.
// While the question is open nothing else closes, so a second click that lands
// where the next tab's cross slid to closes nothing.
import { createStore, useStore } from "../lib/store";
import { SAMPLE_QUERY } from "./sampleQuery";
import { saveTab } from "./tabFiles";
import { closeTabs, syncTypedText, tabsClosedBy, tabsStore, type CloseKind } from "./tabStore";
import type { EditorTab } from "./types";

/**
 * Whether closing the tab drops work kept nowhere else: parameter values typed
 * since it was last saved, a tab bound to a file with edits not written to it,
 * or a tab without a file holding typed text (not blank and not the untouched
 * first-start sample). Reads the tab's `sql` as it is: sync typed text first.
 */
export function holdsUnsavedText(tab: EditorTab): boolean {
  return Boolean(tab.valuesTyped) || holdsUnsavedEdits(tab);
}

/** Whether the tab holds text a save would keep (see holdsUnsavedText); parameter values live in the session only. */
function holdsUnsavedEdits(tab: EditorTab): boolean {
  if (!tab.dirty) return false;
  if (tab.filePath) return true;
  return tab.sql.trim() !== "" && tab.sql !== SAMPLE_QUERY;
}

/**
 * A tab a close would drop unsaved work of: `values` when that includes parameter values typed, which no
 * file keeps, `valuesOnly` when it is those alone.
 */
export type UnsavedTab = { id: string; title: string; values: boolean; valuesOnly: boolean };

export type CloseQuestion = {
  kind: CloseKind;
  id: string;
  /** The tabs that would lose unsaved work, in strip order. */
  unsaved: UnsavedTab[];
};

export const closeQuestionStore = createStore<CloseQuestion | null>(null);

export const useCloseQuestion = () => useStore(closeQuestionStore);

// A save started from the question is under way: further closes wait for it to end.
let saving = false;

/** The tabs a close would drop unsaved text of. */
function unsavedGoing(kind: CloseKind, id: string): EditorTab[] {
  syncTypedText();
  return tabsClosedBy(kind, id).filter(holdsUnsavedText);
}

/** A close asked for: it happens at once unless it would drop unsaved text; then the question is asked. */
export function requestClose(kind: CloseKind, id: string): void {
  if (closeQuestionStore.get() || saving) return;
  const unsaved = unsavedGoing(kind, id);
  if (unsaved.length === 0) return closeTabs(kind, id);
  closeQuestionStore.set({
    kind,
    id,
    unsaved: unsaved.map((t) => ({ id: t.id, title: t.title, values: Boolean(t.valuesTyped), valuesOnly: !holdsUnsavedEdits(t) })),
  });
}

/** The tabs of the close whose text is unsaved now and that the person did not let go. */
function spared(kind: CloseKind, id: string, letGo: ReadonlySet<string>): Set<string> {
  return new Set(unsavedGoing(kind, id).filter((t) => !letGo.has(t.id)).map((t) => t.id));
}

/**
 * The answer. "cancel" keeps every tab. "discard" closes them all, the named
 * ones with their text (a tab that came to hold unsaved text since it was
 * asked about stays). "save" saves the named tabs one after another (a tab
 * without a file through the save dialog); one left unsaved (the dialog
 * cancelled, the write failed) ends the saving and the close: every tab stays,
 * as after Cancel. Once all are saved, the close takes the tabs that hold no
 * unsaved text (one typed into meanwhile stays). A tab holding parameter
 * values stays too, its text saved: no file keeps the values. One whose only
 * work is those values is not saved at all.
 */
export async function answerClose(answer: "save" | "discard" | "cancel"): Promise<void> {
  const question = closeQuestionStore.get();
  closeQuestionStore.set(null);
  if (!question || answer === "cancel") return;
  const { kind, id } = question;
  if (answer === "discard") return closeTabs(kind, id, spared(kind, id, new Set(question.unsaved.map((t) => t.id))));
  saving = true;
  try {
    for (const { id: tabId } of question.unsaved.filter((t) => !t.valuesOnly)) {
      await saveTab(tabId);
      syncTypedText();
      const tab = tabsStore.get().tabs.find((t) => t.id === tabId);
      if (tab && holdsUnsavedText(tab)) return;
    }
  } finally {
    saving = false;
  }
  const keep = spared(kind, id, new Set());
  for (const t of question.unsaved) if (t.values) keep.add(t.id);
  closeTabs(kind, id, keep);
}

const names = (tabs: { title: string }[]) => tabs.map((t) => t.title).join(", ");

/** "<names> hold(s) only / also hold(s) parameter values, which no file keeps: it stays / they stay open after a save." */
function keptOpen(tabs: { title: string }[], what: "only" | "also", subject = names(tabs)): string {
  const one = tabs.length === 1;
  const hold = one ? "holds" : "hold";
  const holding = what === "only" ? `${hold} only` : `also ${hold}`;
  return ` ${subject} ${holding} parameter values, which no file keeps: ${one ? "it stays" : "they stay"} open after a save.`;
}

/**
 * The question's title and text, naming the tabs, and its save button: none
 * when every tab's work is parameter values alone, which no file keeps. A tab
 * whose text a save writes but which holds parameter values too is named as
 * staying open after the save, with its values.
 */
export function closeQuestionText(unsaved: Omit<UnsavedTab, "id">[]): { title: string; description: string; save: string | null } {
  const edits = unsaved.filter((t) => !t.valuesOnly);
  const values = unsaved.filter((t) => t.valuesOnly);
  if (edits.length === 0 && values.length > 0) {
    const one = values.length === 1;
    return {
      title: `Drop the parameter values of ${one ? values[0].title : `${values.length} tabs`}?`,
      description: one
        ? "The tab holds parameter values typed since it was last saved, and no file keeps them. Closing it drops them."
        : `${names(values)} hold parameter values typed since they were last saved, and no file keeps them. Closing them drops them.`,
      save: null,
    };
  }
  const one = edits.length === 1;
  const alone = one && values.length === 0;
  let description = !one
    ? `${names(edits)} hold unsaved changes. Closing them without saving drops them.`
    : `${alone ? "The tab" : edits[0].title} holds unsaved changes. Closing it without saving drops them.`;
  const editsWithValues = edits.filter((t) => t.values);
  if (editsWithValues.length > 0) description += keptOpen(editsWithValues, "also", alone ? "It" : undefined);
  if (values.length > 0) description += keptOpen(values, "only");
  return { title: `Save the changes to ${one ? edits[0].title : `${edits.length} tabs`}?`, description, save: one ? "Save" : "Save All" };
}
