// The terminal's colours for each theme, and keeping an emulator on the
// palette of the current theme.
import type { ITheme, Terminal } from "@xterm/xterm";
import type { Theme } from "../settings/records";
import { themeStore } from "../settings/theme";

export const TERMINAL_PALETTE: Record<Theme, ITheme> = {
  dark: {
    background: "#1e2129",
    foreground: "#f2f3f8",
    cursor: "#f2f3f8",
    cursorAccent: "#1e2129",
    selectionBackground: "#485061",
    black: "#2b303b",
    red: "#f87171",
    green: "#86efac",
    yellow: "#fde047",
    blue: "#7dd3fc",
    magenta: "#c4b5fd",
    cyan: "#67e8f9",
    white: "#f2f3f8",
    brightBlack: "#5f636d",
    brightRed: "#fca5a5",
    brightGreen: "#bbf7d0",
    brightYellow: "#fef08a",
    brightBlue: "#bae6fd",
    brightMagenta: "#ddd6fe",
    brightCyan: "#a5f3fc",
    brightWhite: "#fafafa",
  },
  light: {
    background: "#ffffff",
    foreground: "#18181b",
    cursor: "#18181b",
    cursorAccent: "#ffffff",
    selectionBackground: "#dbeafe",
    black: "#18181b",
    red: "#b91c1c",
    green: "#15803d",
    yellow: "#a16207",
    blue: "#1d4ed8",
    magenta: "#7c3aed",
    cyan: "#0e7490",
    white: "#a1a1aa",
    brightBlack: "#71717a",
    brightRed: "#dc2626",
    brightGreen: "#16a34a",
    brightYellow: "#ca8a04",
    brightBlue: "#2563eb",
    brightMagenta: "#8b5cf6",
    brightCyan: "#0891b2",
    brightWhite: "#18181b",
  },
};

/** Puts the emulator on the current theme's palette now and at every switch; returns the unsubscribe. */
export function followTheme(term: Terminal): () => void {
  term.options.theme = TERMINAL_PALETTE[themeStore.get()];
  return themeStore.subscribe((theme) => {
    term.options.theme = TERMINAL_PALETTE[theme];
  });
}
