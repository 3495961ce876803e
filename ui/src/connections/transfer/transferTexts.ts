// The texts of the import and export dialogs that depend on numbers and dates.

export type ImportOutcome = "new" | "renamed" | "duplicate" | "invalid";
export type ConnectionImportRow = {
  nickname: string;
  finalNickname: string;
  kind: string;
  baseUrl: string;
  authType: string;
  outcome: ImportOutcome;
  reason: string | null;
};
export type ConnectionImportSummary = { added: number; renamed: number; skipped: number; invalid: number };

export function importCounts(rows: ConnectionImportRow[]) {
  const count = (...o: ImportOutcome[]) => rows.filter((r) => o.includes(r.outcome)).length;
  return { add: count("new", "renamed"), there: count("duplicate"), unusable: count("invalid") };
}

export function previewLine(rows: ConnectionImportRow[]): string {
  const { add, there, unusable } = importCounts(rows);
  if (add === 0) return "Nothing to add.";
  return `${add} will be added${there ? `, ${there} already there` : ""}${unusable ? `, ${unusable} unusable` : ""}.`;
}

export function importNote(rows: ConnectionImportRow[]): string {
  const basic = rows.some((r) => (r.outcome === "new" || r.outcome === "renamed") && r.authType === "basic");
  return basic
    ? "Nothing is checked on import. Username-and-password connections arrive without credentials; enter your own on first use. Single sign-on ones sign you in as yourself."
    : "Nothing is checked on import. Single sign-on connections sign you in as yourself the first time you use them.";
}

const plural = (n: number) => `${n} connection${n === 1 ? "" : "s"}`;

export function importedToast(s: ConnectionImportSummary): { title: string; description?: string } {
  const parts = [s.skipped ? `${s.skipped} already there` : "", s.invalid ? `${s.invalid} unusable` : ""].filter(Boolean);
  return { title: `Imported ${plural(s.added)}`, description: parts.length ? parts.join(", ") : undefined };
}

export const exportedTitle = (n: number) => `Exported ${plural(n)}`;

const two = (n: number) => String(n).padStart(2, "0");
/** The save dialog's suggestion, by the local date. */
export function exportFileName(now: Date): string {
  return `velisto-connections-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}.json`;
}
