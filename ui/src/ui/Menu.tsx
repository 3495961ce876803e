// The page's menus (context menus and drop-down menus) in one look.
import { Check } from "lucide-react";
import { ContextMenu as CM, DropdownMenu as DM } from "radix-ui";
import type { ComponentProps, ReactNode } from "react";
import { takeKeyboard, untilClosed, type Handoff } from "../editor/keyboardReturn";

const CONTENT = "z-50 min-w-44 rounded-md border border-line bg-raised p-1 text-xs text-fg shadow-lg";
const ITEM =
  "flex cursor-default items-center gap-2 rounded px-2 py-1 outline-none select-none data-[disabled]:opacity-40 data-[highlighted]:bg-accent/15";
const DESTRUCTIVE = "text-error data-[highlighted]:bg-error/15";
const LABEL = "px-2 pt-1.5 pb-0.5 text-[11px] font-semibold text-muted";
const SEPARATOR = "my-1 h-px bg-line";

type ItemProps = { children: ReactNode; onSelect?: () => void; disabled?: boolean; destructive?: boolean };

export const ContextMenu = {
  Root: CM.Root,
  Trigger: CM.Trigger,
  /**
   * `keepFocus`: closing leaves the focus where a chosen item put it (a name field it opened).
   * `returnFocus`: closing calls it to place the focus instead of going back to where it was.
   */
  Content: ({ children, keepFocus, returnFocus, label }: { children: ReactNode; keepFocus?: boolean; returnFocus?: () => void; label?: string }) => (
    <CM.Portal>
      <CM.Content
        className={CONTENT}
        aria-label={label}
        onCloseAutoFocus={
          keepFocus || returnFocus
            ? (e) => {
                e.preventDefault();
                returnFocus?.();
              }
            : undefined
        }
      >
        {children}
      </CM.Content>
    </CM.Portal>
  ),
  Item: ({ children, onSelect, disabled, destructive }: ItemProps) => (
    <CM.Item className={`${ITEM} ${destructive ? DESTRUCTIVE : ""}`} disabled={disabled} onSelect={onSelect}>
      {children}
    </CM.Item>
  ),
  Separator: () => <CM.Separator className={SEPARATOR} />,
};

// The open drop-down menu's note of where the keyboard came from (one is open at a time): it opens as its
// button goes down, before the keyboard moves.
let dropdownHandoff: Handoff | null = null;

function dropdownShown(content: HTMLDivElement | null): void {
  if (content && dropdownHandoff) dropdownHandoff = untilClosed(dropdownHandoff, content);
}

function dropdownClosed(e: Event): void {
  if (!dropdownHandoff) return;
  e.preventDefault();
  dropdownHandoff.giveBack();
  dropdownHandoff = null;
}

/** A drop-down menu gives the keyboard back where it came from once it closes, not to its button. */
export const DropdownMenu = {
  Root: ({ onOpenChange, ...props }: ComponentProps<typeof DM.Root>) => (
    <DM.Root
      {...props}
      onOpenChange={(open) => {
        if (open) dropdownHandoff = takeKeyboard();
        onOpenChange?.(open);
      }}
    />
  ),
  Trigger: DM.Trigger,
  Content: ({ children, label }: { children: ReactNode; label?: string }) => (
    <DM.Portal>
      <DM.Content ref={dropdownShown} className={CONTENT} align="end" sideOffset={4} aria-label={label} onCloseAutoFocus={dropdownClosed}>
        {children}
      </DM.Content>
    </DM.Portal>
  ),
  Label: ({ children }: { children: ReactNode }) => <DM.Label className={LABEL}>{children}</DM.Label>,
  Separator: () => <DM.Separator className={SEPARATOR} />,
  /** A choice of a group; the current one is marked. */
  Choice: ({ children, checked, onSelect }: { children: ReactNode; checked: boolean; onSelect: () => void }) => (
    <DM.CheckboxItem className={`${ITEM} pl-6 relative`} checked={checked} onSelect={onSelect}>
      <DM.ItemIndicator className="absolute left-1.5">
        <Check className="size-3" />
      </DM.ItemIndicator>
      {children}
    </DM.CheckboxItem>
  ),
};
