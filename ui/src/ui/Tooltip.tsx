// A hover tooltip on any control; the label is also the control's accessible name.
import { Tooltip as T } from "radix-ui";
import type { ReactElement } from "react";

export function Tip({ label, side = "bottom", children }: { label: string; side?: "top" | "right" | "bottom" | "left"; children: ReactElement }) {
  return (
    <T.Root>
      <T.Trigger asChild>{children}</T.Trigger>
      <T.Portal>
        <T.Content
          side={side}
          sideOffset={6}
          className="z-50 max-w-80 rounded-md border border-line bg-raised px-2 py-1 text-xs text-fg shadow-md"
        >
          {label}
        </T.Content>
      </T.Portal>
    </T.Root>
  );
}

export const TooltipProvider = T.Provider;
