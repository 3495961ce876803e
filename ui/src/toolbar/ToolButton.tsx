// A toolbar button with an optional tooltip that shows even while the button
// is disabled (a disabled button gets no pointer events, its wrapper does).
import type { ReactNode } from "react";
import { Tip } from "../ui/Tooltip";

type Props = {
  children: ReactNode;
  onClick: () => void;
  disabled?: boolean;
  tooltip?: string | null;
  pressed?: boolean;
  label?: string;
};

export function ToolButton({ children, onClick, disabled = false, tooltip, pressed, label }: Props) {
  const button = (
    <button
      type="button"
      aria-label={label}
      aria-pressed={pressed}
      disabled={disabled}
      className="flex h-6 items-center gap-1.5 rounded px-2 text-xs text-muted hover:bg-raised hover:text-fg disabled:pointer-events-none disabled:opacity-45 aria-pressed:bg-accent/15 aria-pressed:text-accent"
      onClick={onClick}
    >
      {children}
    </button>
  );
  if (!tooltip) return button;
  return (
    <Tip label={tooltip}>
      <span tabIndex={disabled ? 0 : -1} className="inline-flex outline-none">
        {button}
      </span>
    </Tip>
  );
}
