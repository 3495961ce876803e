// One history entry on one line, with its pin, its menu, and opening it in a
// new tab on click, Enter or Space.
import { CircleAlert, Clock, Pin } from "lucide-react";
import type { KeyboardEvent, MouseEvent } from "react";
import { writeClipboard } from "../lib/clipboard";
import { openText } from "../session/tabStore";
import { ContextMenu } from "../ui/Menu";
import { Tip } from "../ui/Tooltip";
import { historyActions } from "./historyStore";
import { durationText, entryTooltip, oneLine, outcomeText, timeAgo, type HistoryEntry } from "./historyText";

function openEntry(e: HistoryEntry): void {
  openText({ sql: e.sql, params: { stored: e.params ?? [], idPrefix: `history-${e.id}` } });
}

export function HistoryLine({ entry, pageSize, now }: { entry: HistoryEntry; pageSize: number; now: number }) {
  const failed = !!entry.error;
  const togglePin = (ev: MouseEvent) => {
    ev.stopPropagation();
    void historyActions.setPinned(entry.id, !entry.pinned);
  };
  const onKeyDown = (ev: KeyboardEvent) => {
    if (ev.target !== ev.currentTarget || (ev.key !== "Enter" && ev.key !== " ")) return;
    ev.preventDefault();
    openEntry(entry);
  };
  const pinLabel = entry.pinned ? "Unpin" : "Pin — kept when history is cleared";

  return (
    <ContextMenu.Root>
      <ContextMenu.Trigger asChild>
        <li
          role="button"
          tabIndex={0}
          title={entryTooltip(entry)}
          data-entry={entry.id}
          className="group flex h-7 cursor-default items-center gap-2 px-2 text-xs outline-none hover:bg-raised focus-visible:bg-raised data-[state=open]:bg-raised"
          onClick={() => openEntry(entry)}
          onKeyDown={onKeyDown}
        >
          <Tip label={pinLabel}>
            <button
              type="button"
              aria-label={pinLabel}
              aria-pressed={entry.pinned}
              className={`shrink-0 rounded p-0.5 hover:text-fg ${entry.pinned ? "text-accent" : "invisible text-muted group-hover:visible"}`}
              onClick={togglePin}
            >
              <Pin className="size-3" fill={entry.pinned ? "currentColor" : "none"} />
            </button>
          </Tip>
          {failed ? <CircleAlert aria-label="Failed" className="size-3.5 shrink-0 text-error" /> : <Clock aria-hidden className="size-3.5 shrink-0 text-faint" />}
          <span className={`min-w-0 flex-1 truncate font-mono ${failed ? "text-error" : ""}`}>{oneLine(entry.sql)}</span>
          {entry.runs > 1 && (
            <span title={`Run ${entry.runs} times`} className="shrink-0 rounded bg-raised px-1 text-[10px] text-muted">
              {`×${entry.runs}`}
            </span>
          )}
          <span className="max-w-40 shrink-0 truncate text-muted">{entry.connectionName}</span>
          <span className="w-20 shrink-0 text-right text-muted">{outcomeText(entry, pageSize)}</span>
          <span className="w-14 shrink-0 text-right text-muted tabular-nums">{durationText(entry.durationMs)}</span>
          <span className="w-20 shrink-0 text-right text-faint">{timeAgo(entry.ranAt, now)}</span>
        </li>
      </ContextMenu.Trigger>
      <ContextMenu.Content>
        <ContextMenu.Item onSelect={() => openEntry(entry)}>Open in a new tab</ContextMenu.Item>
        <ContextMenu.Item onSelect={() => void writeClipboard(entry.sql)}>Copy SQL</ContextMenu.Item>
        <ContextMenu.Item onSelect={() => void historyActions.setPinned(entry.id, !entry.pinned)}>
          {entry.pinned ? "Unpin" : "Pin"}
        </ContextMenu.Item>
        {failed && <ContextMenu.Item onSelect={() => void writeClipboard(entry.error!)}>Copy error message</ContextMenu.Item>}
        <ContextMenu.Separator />
        <ContextMenu.Item destructive onSelect={() => void historyActions.remove(entry.id)}>
          Remove from history
        </ContextMenu.Item>
      </ContextMenu.Content>
    </ContextMenu.Root>
  );
}
