// A toolbar button: an icon and its label, the label folding away while the
// toolbar is narrow (the label stays the accessible name and becomes the
// tooltip), and a tooltip that shows even while the button is disabled (a
// disabled button gets no pointer events, its wrapper does).
import type { MouseEvent, ReactNode } from "react";
import { Tip } from "../ui/Tooltip";

/** Texts shown only while the toolbar (a size container) is at least this wide. */
export const WIDE_ONLY = "hidden @min-[36rem]:inline";
export const WIDEST_ONLY = "hidden @min-[40rem]:inline";

type Props = {
  icon: ReactNode;
  label: string;
  /** Keep the label at every width (the one button that is never icon-only). */
  keepLabel?: boolean;
  /** Drawn after the label: a key hint, a badge. */
  children?: ReactNode;
  onClick?: (e: MouseEvent<HTMLButtonElement>) => void;
  disabled?: boolean;
  tooltip?: string | null;
  pressed?: boolean;
  /** A press of the main button leaves the keyboard where it was (in the editor). */
  keepFocus?: boolean;
};

export function ToolButton({ icon, label, keepLabel = false, children, onClick, disabled = false, tooltip, pressed, keepFocus = false }: Props) {
  const keepKeyboard = keepFocus ? (e: MouseEvent) => e.button === 0 && e.preventDefault() : undefined;
  const button = (
    <button
      type="button"
      aria-label={label}
      aria-pressed={pressed}
      disabled={disabled}
      className="flex h-6 shrink-0 items-center gap-1.5 rounded px-1.5 text-xs whitespace-nowrap text-muted hover:bg-raised hover:text-fg disabled:pointer-events-none disabled:opacity-45 aria-pressed:bg-accent/15 aria-pressed:text-accent @min-[36rem]:px-2"
      onClick={onClick}
      onMouseDown={keepKeyboard}
    >
      {icon}
      <span className={keepLabel ? undefined : WIDE_ONLY}>{label}</span>
      {children}
    </button>
  );
  const tip = tooltip ?? (keepLabel ? null : label);
  if (!tip) return button;
  return (
    <Tip label={tip}>
      {/* Reachable by the keyboard for its tip while the button is off; a press on it (the disabled button
          takes none) leaves the keyboard where it was, as a press on the button does. */}
      <span tabIndex={disabled ? 0 : -1} className="inline-flex shrink-0 outline-none" onMouseDown={keepKeyboard}>
        {button}
      </span>
    </Tip>
  );
}
