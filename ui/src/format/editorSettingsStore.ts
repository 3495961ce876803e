// The working copy of the formatter and editor settings: defaults until
// load_settings answers, then the stored records over the defaults. A change
// applies at once and is sent whole; a failed save keeps it for this run.
import { invoke } from "../bridge";
import { warn, WARN } from "../lib/consoleWarnings";
import { createStore, useStore } from "../lib/store";
import { loadSettings } from "../settings/settingsStore";
import {
  DEFAULT_EDITOR, DEFAULT_FORMATTER, overDefaults, type EditorSettings, type FormatterSettings,
} from "./formatterSettings";

export type EditorSettingsState = { formatter: FormatterSettings; editor: EditorSettings };

export const editorSettingsStore = createStore<EditorSettingsState>({ formatter: DEFAULT_FORMATTER, editor: DEFAULT_EDITOR });

export function useEditorSettings(): EditorSettingsState {
  return useStore(editorSettingsStore);
}

export async function loadEditorSettings(): Promise<void> {
  const { settings, error } = await loadSettings();
  if (!settings) return warn(WARN.editorSettingsLoad, error);
  editorSettingsStore.set({
    formatter: overDefaults(DEFAULT_FORMATTER, settings.formatter),
    editor: overDefaults(DEFAULT_EDITOR, settings.editor),
  });
}

export function setFormatterField<K extends keyof FormatterSettings>(key: K, value: FormatterSettings[K]): void {
  const formatter = { ...editorSettingsStore.get().formatter, [key]: value };
  editorSettingsStore.set((s) => ({ ...s, formatter }));
  invoke("set_formatter_settings", { formatter }).catch((e) => warn(WARN.formatterSave, e));
}

export function setEditorField<K extends keyof EditorSettings>(key: K, value: EditorSettings[K]): void {
  const editor = { ...editorSettingsStore.get().editor, [key]: value };
  editorSettingsStore.set((s) => ({ ...s, editor }));
  invoke("set_editor_settings", { editor }).catch((e) => warn(WARN.editorSave, e));
}
