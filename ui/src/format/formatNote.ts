// The note at the toolbar's right end after a press of Format; it goes 3 s
// after it was set, and a newer note starts the 3 s again.
import { createStore, useStore } from "../lib/store";
import type { FormatResult } from "./formatSql";

export const NOTE_MS = 3000;
export const formatNoteStore = createStore<string | null>(null);

let timer: ReturnType<typeof setTimeout> | null = null;

export function noteFor(result: FormatResult): string {
  if (!result.ok) return result.reason;
  return result.changed ? "Formatted" : "Already formatted";
}

export function showFormatNote(note: string): void {
  if (timer) clearTimeout(timer);
  formatNoteStore.set(note);
  timer = setTimeout(() => {
    timer = null;
    formatNoteStore.set(null);
  }, NOTE_MS);
}

export function useFormatNote(): string | null {
  return useStore(formatNoteStore);
}
