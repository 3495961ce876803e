// Whether the export dialog is open; the toolbar's Export button opens it.
import { createStore, useStore } from "../lib/store";

export const exportDialogStore = createStore(false);

export function openExportDialog(): void {
  exportDialogStore.set(true);
}

export function useExportDialogOpen(): boolean {
  return useStore(exportDialogStore);
}
