// The colour theme: "dark" until the settings are read; the root element has
// the class "dark" exactly while the theme is dark.
import { invoke } from "../bridge";
import { warn, WARN } from "../lib/consoleWarnings";
import { createStore, useStore } from "../lib/store";
import type { Theme } from "./records";
import { loadSettings } from "./settingsStore";

export const themeStore = createStore<Theme>("dark");

export function applyThemeClass(theme: Theme): void {
  document.documentElement.classList.toggle("dark", theme === "dark");
}

themeStore.subscribe(applyThemeClass);

export function useTheme(): Theme {
  return useStore(themeStore);
}

export async function loadTheme(): Promise<void> {
  const { settings, error } = await loadSettings();
  if (!settings) return warn(WARN.themeLoad, error);
  if (settings.theme === "dark" || settings.theme === "light") themeStore.set(settings.theme);
}

/** Switches at once; a failed save keeps the new theme. */
export async function toggleTheme(): Promise<void> {
  const theme: Theme = themeStore.get() === "dark" ? "light" : "dark";
  themeStore.set(theme);
  try {
    await invoke("set_theme", { theme });
  } catch (e) {
    warn(WARN.themeSave, e);
  }
}
