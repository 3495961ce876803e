// One button per tab (spinner while it runs, dot while dirty, a struck-out
// name and a mark while its file is no longer on disk, close cross),
// the tab menu, "+" for a new query, and the connections panel's fold button.
// A close that would drop unsaved text asks first (session/closeTabs.ts); a
// click on a cross waits for the keys typed before it (lib/lateKeys.ts).
// Tabs that do not fit scroll sideways under a thin bar of the strip's own
// below them (never over them); "+" stays pinned in view, and so does the
// active tab. A click on the strip leaves the keyboard in the shown tab's
// editor (a tab reached by the keyboard keeps it), and so does the end of the
// close question and of the tab menu. A tab is shown as the button goes down,
// and the strip's buttons never take the keyboard from the editor: on a busy
// page, keys typed after a click may reach it between the press and the click.
import { FileWarning, FileX, PanelRight, Plus, X } from "lucide-react";
import { useLayoutEffect, useRef, type MouseEvent, type RefObject, type WheelEvent } from "react";
import { layoutActions, useShellLayout } from "../layout/layoutStore";
import { keysBefore, pressOf } from "../lib/lateKeys";
import { useRunningTabs } from "../run/runStore";
import { answerClose, closeQuestionStore, closeQuestionText, requestClose, useCloseQuestion } from "../session/closeTabs";
import { newTab, selectTab, tabsStore, useTabs, type CloseKind } from "../session/tabStore";
import type { EditorTab } from "../session/types";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { ContextMenu } from "../ui/Menu";
import { Spinner } from "../ui/Spinner";
import { Tip } from "../ui/Tooltip";
import { TabScrollBar } from "./TabScrollBar";
import { focusShownEditor } from "./editorHandle";
import { scrollToShow } from "./tabScroll";

/** A click by the pointer; one by the keyboard (Enter, Space) counts no clicks. */
const byPointer = (e: MouseEvent) => e.detail > 0;

/** The main button pressed on a button of the strip: it keeps the keyboard where it was. */
function pressedHere(e: MouseEvent): boolean {
  if (e.button !== 0) return false;
  e.preventDefault();
  return true;
}

/** Back to the shown editor, unless the close question has the keyboard. */
function backToEditor(): void {
  if (!closeQuestionStore.get()) focusShownEditor();
}

/** A close the person asked for: once it is done (no question asked), the keyboard goes back to the editor. */
function closeAsked(kind: CloseKind, id: string): void {
  requestClose(kind, id);
  backToEditor();
}

/**
 * Whether the multi-click on a cross under way closed a tab (or waits to): its
 * further clicks land where the next tab's cross slid to, and close nothing.
 */
let multiClickClosed = false;

/**
 * The tab's cross. A busy page takes the click before keys typed just before
 * it: the close waits for them, so that a tab they made dirty asks first. The
 * clicks of a multi-click after one that closed a tab close nothing; a click
 * that only follows another one quickly (after the question) still closes.
 */
async function closeClicked(e: MouseEvent, id: string): Promise<void> {
  if (e.detail >= 2 && multiClickClosed) return;
  const press = pressOf(e.nativeEvent);
  multiClickClosed = press !== null;
  await keysBefore(press);
  if (!tabsStore.get().tabs.some((t) => t.id === id)) return;
  closeAsked("close", id);
  multiClickClosed = press !== null && !tabsStore.get().tabs.some((t) => t.id === id);
}

function tabPressed(e: MouseEvent, id: string): void {
  if (!pressedHere(e)) return;
  selectTab(id);
  focusShownEditor();
}

function tabClicked(e: MouseEvent, id: string): void {
  selectTab(id);
  if (byPointer(e)) focusShownEditor();
}

function crossPressed(e: MouseEvent): void {
  if (pressedHere(e)) focusShownEditor();
}

function plusClicked(e: MouseEvent): void {
  newTab();
  if (byPointer(e)) focusShownEditor();
}

function TabButton({ tab, active, running, first, last }: { tab: EditorTab; active: boolean; running: boolean; first: boolean; last: boolean }) {
  return (
    <ContextMenu.Root>
      <ContextMenu.Trigger asChild>
        <div
          className="group flex shrink-0 items-center border-r border-line text-xs text-muted data-[active=true]:bg-raised data-[active=true]:text-fg"
          data-active={active}
        >
          <button
            type="button"
            role="tab"
            aria-selected={active}
            className="flex h-full items-center gap-1.5 pr-1 pl-3"
            onMouseDown={(e) => tabPressed(e, tab.id)}
            onClick={(e) => tabClicked(e, tab.id)}
          >
            <span className={tab.gone ? "line-through" : undefined}>{tab.title}</span>
            {tab.gone && <FileX role="img" aria-label="No longer on disk" className="size-3 text-warn" />}
            {tab.unread && (
              <FileWarning role="img" aria-label={tab.unread} className="size-3 text-warn">
                <title>{tab.unread}</title>
              </FileWarning>
            )}
            {running ? <Spinner className="size-3" /> : tab.dirty && <span aria-label="Unsaved changes" className="size-1.5 rounded-full bg-muted" />}
          </button>
          <button
            type="button"
            aria-label={`Close ${tab.title}`}
            className={`mr-1 rounded p-0.5 hover:bg-bg ${active ? "visible" : "invisible group-hover:visible"}`}
            onMouseDown={crossPressed}
            onClick={(e) => void closeClicked(e, tab.id)}
          >
            <X className="size-3" />
          </button>
        </div>
      </ContextMenu.Trigger>
      <ContextMenu.Content returnFocus={backToEditor}>
        <ContextMenu.Item onSelect={() => closeAsked("close", tab.id)}>Close</ContextMenu.Item>
        <ContextMenu.Item disabled={first && last} onSelect={() => closeAsked("others", tab.id)}>
          Close Others
        </ContextMenu.Item>
        <ContextMenu.Item disabled={last} onSelect={() => closeAsked("right", tab.id)}>
          Close to the Right
        </ContextMenu.Item>
      </ContextMenu.Content>
    </ContextMenu.Root>
  );
}

/**
 * The question before a close that would drop unsaved text; answered, it
 * leaves the keyboard in the shown editor. Where no save could keep the work
 * (parameter values alone), closing is the only choice beside Cancel.
 */
function CloseQuestion() {
  const question = useCloseQuestion();
  const text = closeQuestionText(question?.unsaved ?? []);
  const discard = { label: "Close Without Saving", onSelect: () => void answerClose("discard") };
  return (
    <ConfirmDialog
      open={question !== null}
      onOpenChange={(open) => !open && void answerClose("cancel")}
      title={text.title}
      description={text.description}
      other={text.save === null ? undefined : discard}
      confirm={text.save ?? discard.label}
      // After the save dialogs too, in the tab that is shown then.
      onConfirm={text.save === null ? discard.onSelect : () => void answerClose("save").then(focusShownEditor)}
      returnFocus={focusShownEditor}
    />
  );
}

/** Keeps the active tab in view: when it changes, when tabs come, go or change, and when the strip is resized. */
function useActiveTabInView(strip: RefObject<HTMLDivElement | null>, activeTabId: string | null, tabs: EditorTab[]): void {
  useLayoutEffect(() => {
    const el = strip.current;
    if (!el) return;
    const reveal = () => {
      const tab = el.querySelector<HTMLElement>("[data-active=true]");
      if (!tab) return;
      const pinned = el.querySelector<HTMLElement>("[data-pinned]")?.offsetWidth ?? 0;
      el.scrollLeft = scrollToShow(el.scrollLeft, el.clientWidth, tab.offsetLeft, tab.offsetLeft + tab.offsetWidth, pinned);
    };
    reveal();
    const resized = new ResizeObserver(reveal);
    resized.observe(el);
    return () => resized.disconnect();
  }, [strip, activeTabId, tabs]);
}

/** A plain wheel turns the strip sideways. */
function scrollSideways(e: WheelEvent<HTMLDivElement>): void {
  if (e.deltaX !== 0 || e.shiftKey) return;
  e.currentTarget.scrollLeft += e.deltaY;
}

export function TabStrip() {
  const { tabs, activeTabId } = useTabs();
  const running = useRunningTabs();
  const unfolded = !useShellLayout().layout.connectionsCollapsed;
  const foldLabel = unfolded ? "Collapse the Connections section" : "Expand the Connections section";
  const strip = useRef<HTMLDivElement>(null);
  useActiveTabInView(strip, activeTabId, tabs);
  return (
    <div className="flex h-9 shrink-0 items-stretch border-b border-line">
      <div className="flex min-w-0 flex-1 flex-col">
        <div
          ref={strip}
          role="tablist"
          aria-label="Query tabs"
          className="tab-strip relative flex min-h-0 flex-1 items-stretch overflow-x-auto overflow-y-hidden"
          onWheel={scrollSideways}
        >
          {tabs.map((tab, i) => (
            <TabButton
              key={tab.id}
              tab={tab}
              active={tab.id === activeTabId}
              running={running.has(tab.id)}
              first={i === 0}
              last={i === tabs.length - 1}
            />
          ))}
          <Tip label="New query">
            <button
              type="button"
              aria-label="New query"
              data-pinned
              className="sticky right-0 shrink-0 bg-panel px-2 text-muted hover:text-fg"
              onMouseDown={pressedHere}
              onClick={plusClicked}
            >
              <Plus className="size-3.5" />
            </button>
          </Tip>
        </div>
        <TabScrollBar strip={strip} tabs={tabs} />
      </div>
      <Tip label={foldLabel}>
        <button
          type="button"
          aria-label={foldLabel}
          aria-pressed={unfolded}
          className="px-2.5 text-muted hover:text-fg aria-pressed:text-fg"
          onClick={() => layoutActions.setConnectionsCollapsed(unfolded)}
        >
          <PanelRight className="size-4" />
        </button>
      </Tip>
      <CloseQuestion />
    </div>
  );
}
