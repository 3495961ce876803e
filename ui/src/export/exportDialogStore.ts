// The export dialog: whether it is open, and the fields that keep their
// values from one opening to the next while the page runs.
import { createStore } from "../lib/store";
import { DEFAULT_ROW_LIMIT, defaultDelimiter, type Delimiter, type ExportFormat } from "./exportText";

export type ExportFields = { format: ExportFormat; delimiter: Delimiter; rowLimit: string };

export const exportDialogStore = createStore<{ open: boolean }>({ open: false });

export const exportFieldsStore = createStore<ExportFields>({
  format: "csv",
  delimiter: defaultDelimiter(),
  rowLimit: DEFAULT_ROW_LIMIT,
});

export function openExportDialog(): void {
  exportDialogStore.set({ open: true });
}

export function closeExportDialog(): void {
  exportDialogStore.set({ open: false });
}
