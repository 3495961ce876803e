// Which connection dialog is open; the panel opens them, each closes itself.
import { createStore, useStore } from "../../lib/store";

export type EditPage = "general" | "auth" | "instance";
export type OpenDialog =
  | { kind: "wizard" }
  | { kind: "edit"; id: string; page: EditPage }
  | { kind: "import"; path: string }
  | { kind: "export" }
  | null;

export const dialogStore = createStore<OpenDialog>(null);
export const useOpenDialog = () => useStore(dialogStore);
export const openDialog = (d: OpenDialog) => dialogStore.set(d);
export const closeDialog = () => dialogStore.set(null);
