// Import: what the file would add, then the import itself.
import { CircleCheck, CircleMinus, CircleX, CopyPlus } from "lucide-react";
import { useEffect, useState } from "react";
import { errorText, invoke } from "../../bridge";
import { BUTTON, Modal, PRIMARY } from "../form/Modal";
import { loadConnections } from "../connectionsStore";
import { kindLabel } from "../kinds";
import { shownPath } from "../../lib/pathText";
import { notify } from "../../lib/toasts";
import { Spinner } from "../../ui/Spinner";
import { importCounts, importedToast, importNote, previewLine, type ConnectionImportRow, type ImportOutcome } from "./transferTexts";

const ICONS: Record<ImportOutcome, { Icon: typeof CircleCheck; className: string }> = {
  new: { Icon: CircleCheck, className: "text-ok" },
  renamed: { Icon: CopyPlus, className: "text-warn" },
  duplicate: { Icon: CircleMinus, className: "text-muted" },
  invalid: { Icon: CircleX, className: "text-error" },
};

function Row({ r }: { r: ConnectionImportRow }) {
  const { Icon, className } = ICONS[r.outcome];
  return (
    <li data-outcome={r.outcome} className="flex items-start gap-2">
      <Icon aria-label={r.outcome} className={`mt-0.5 size-3.5 shrink-0 ${className}`} />
      <div className="flex min-w-0 flex-col">
        <span className="truncate">
          {r.outcome === "invalid" ? r.nickname : r.finalNickname}
          {r.outcome === "renamed" && <span className="text-muted">{` (was “${r.nickname}”)`}</span>}
        </span>
        <span className="truncate text-muted">{[kindLabel(r.kind ?? ""), r.baseUrl].filter(Boolean).join(" · ")}</span>
        {r.reason && <span className={r.outcome === "invalid" ? "text-error" : "text-muted"}>{r.reason}</span>}
      </div>
    </li>
  );
}

export function ImportDialog({ path, onClose }: { path: string; onClose: () => void }) {
  const [rows, setRows] = useState<ConnectionImportRow[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    invoke("preview_connection_import", { path })
      .then((r) => live && setRows(r ?? []))
      .catch((e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, [path]);

  const add = rows ? importCounts(rows).add : 0;
  const run = async () => {
    setError(null);
    setBusy(true);
    try {
      const summary = await invoke("import_connections", { path });
      await loadConnections().catch(() => {});
      notify({ kind: "success", ...importedToast(summary) });
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const footer = (
  <footer className="flex justify-end gap-2">
    <button type="button" className={BUTTON} disabled={busy} onClick={onClose}>
      Cancel
    </button>
    <button type="button" className={PRIMARY} disabled={busy || !rows || add === 0} onClick={() => void run()}>
      {`Import ${add}`}
    </button>
  </footer>
  );

  return (
    <Modal open wide title="Import connections" description={shownPath(path)} onClose={busy ? undefined : onClose} footer={footer}>
      {/* One height from "Reading the file…" to the preview and any failure, so the buttons stay put. */}
      <div className="flex h-80 flex-col gap-3 overflow-y-auto">
        {!rows && !error && (
          <p className="flex items-center gap-2 text-muted">
            <Spinner /> Reading the file…
          </p>
        )}
        {rows && (
          <>
            <p className="font-semibold">{previewLine(rows)}</p>
            <ul aria-label="Connections in the file" className="flex min-h-16 flex-1 flex-col gap-1.5 overflow-auto">
              {rows.map((r, i) => (
                <Row key={i} r={r} />
              ))}
            </ul>
            {add > 0 && <p className="text-muted">{importNote(rows)}</p>}
          </>
        )}
        {error && <p role="alert" className="whitespace-pre-wrap text-error">{error}</p>}
      </div>
    </Modal>
  );
}
