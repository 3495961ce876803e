// The settings as load_settings answered them at start; each region takes
// what it needs (the theme here, the last folder for the explorer).
import { invoke } from "../bridge";
import { createStore } from "../lib/store";
import type { Settings } from "./records";

export type SettingsState = { settings: Settings | null; error: unknown };

export const settingsStore = createStore<SettingsState>({ settings: null, error: null });

let loading: Promise<SettingsState> | null = null;

/** One load_settings call for every region that reads the settings. */
export function loadSettings(): Promise<SettingsState> {
  loading ??= invoke("load_settings").then(
    (settings) => ({ settings, error: null }),
    (error) => ({ settings: null, error }),
  ).then((state) => {
    settingsStore.set(state);
    return state;
  });
  return loading;
}
