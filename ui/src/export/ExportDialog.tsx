// Export: runs the tab's last query again and writes its whole result to a CSV
// file or a workbook, page by page, with progress and a cancel.
import { CircleAlert, CircleCheck } from "lucide-react";
import { useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { dialog, errorText, invoke, listen } from "../bridge";
import { BUTTON, Modal, PRIMARY } from "../connections/form/Modal";
import { holdKeyboard } from "../editor/keyboardReturn";
import { nativeChoice } from "../lib/nativeDialog";
import { shownPath } from "../lib/pathText";
import { useStore } from "../lib/store";
import { notify } from "../lib/toasts";
import type { RanQuery } from "../run/runState";
import { storedParams } from "../sql/params";
import { Spinner } from "../ui/Spinner";
import { StatusRoom } from "../ui/StatusRoom";
import { closeExportDialog, exportFieldsStore, type ExportFields } from "./exportDialogStore";
import {
  DELIMITERS,
  doneText,
  FILE_FILTERS,
  FORMATS,
  hasOrderBy,
  orderedSql,
  rowLimitInput,
  rowLimitValue,
  runningText,
  suggestedName,
  type ExportPhase,
  type ExportRequest,
  type ExportProgress,
  type ExportResult,
} from "./exportText";

export const PROGRESS_EVENT = "export://progress";
const OPEN_FOLDER_FAILED = "Couldn't open the folder";

const LABEL = "text-[10px] font-semibold uppercase tracking-wide text-muted";
const FIELD = "rounded border border-line bg-bg px-2 py-1 text-xs disabled:opacity-50";

function Field({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={htmlFor} className={LABEL}>
        {label}
      </label>
      {children}
    </div>
  );
}

/** The dialog for one opening: `title` names the tab, `query` is what its last run sent. */
export function ExportDialog({ title, query }: { title: string; query: RanQuery | null }) {
  const fields = useStore(exportFieldsStore);
  const setField = (change: Partial<ExportFields>) => exportFieldsStore.set((f) => ({ ...f, ...change }));
  const ordered = query ? hasOrderBy(query.sql) : true;
  // Reset on every opening: the dialog is mounted afresh each time it opens.
  const [wrap, setWrap] = useState(!ordered);
  const [phase, setPhase] = useState<ExportPhase>({ kind: "idle" });
  const running = phase.kind === "running";
  const limit = rowLimitValue(fields.rowLimit);
  const canExport = !running && !!query?.sql && !!query.connectionId && limit !== null;

  // The keyboard goes back where it was in the dialog once the export is over:
  // the export shuts the dialog's fields, and the text typed meanwhile waits for them.
  const start = async () => {
    if (!query || limit === null) return;
    const keyboard = holdKeyboard();
    try {
      const format = fields.format;
      const path = await nativeChoice(() =>
        dialog.pickSaveFile({ defaultPath: `${suggestedName(title)}.${format}`, filters: FILE_FILTERS[format] }),
      );
      if (!path) return;
      const ended = await exportTo(query, path, format, limit);
      // Drawn with its fields open before the keyboard goes back to them.
      flushSync(() => setPhase(ended));
    } finally {
      keyboard.giveBack();
    }
  };

  /** Runs the export of `ran` into `path`; answers how it ended. */
  const exportTo = async (ran: RanQuery, path: string, format: ExportFields["format"], maxRows: number): Promise<ExportPhase> => {
    const sql = wrap && !ordered ? orderedSql(ran.sql) : ran.sql;
    setPhase({ kind: "running", progress: { rows: 0, pages: 0 } });
    // Subscribed before the call, so the first page's progress is never missed.
    const unlisten = await listen(PROGRESS_EVENT, (payload) => {
      const progress = payload as ExportProgress;
      setPhase((p) => (p.kind === "running" ? { kind: "running", progress } : p));
    });
    try {
      const request: ExportRequest = {
        sql,
        params: storedParams(ran.params),
        path,
        format,
        maxRows,
        ...(format === "csv" ? { delimiter: fields.delimiter } : {}),
        connectionId: ran.connectionId,
      };
      return { kind: "done", result: await invoke("export_query", { request }) };
    } catch (e) {
      return { kind: "error", error: errorText(e) };
    } finally {
      unlisten();
    }
  };

  // A failure is told in a toast, so that the finished export's line stays in view.
  const openFolder = async (path: string) => {
    try {
      await invoke("reveal_in_folder", { path });
    } catch (e) {
      notify({ kind: "error", title: OPEN_FOLDER_FAILED, description: errorText(e) });
    }
  };

  // "Open folder" comes in at the left end, so the buttons already there keep their places.
  const footer = (
    <footer className="flex justify-end gap-2">
      {phase.kind === "done" && (
        <button type="button" className={BUTTON} onClick={() => void openFolder(phase.result.path)}>
          Open folder
        </button>
      )}
      {running ? (
        <button type="button" className={BUTTON} onClick={() => void invoke("cancel_export").catch(() => undefined)}>
          Cancel export
        </button>
      ) : (
        <button type="button" className={BUTTON} onClick={closeExportDialog}>
          Close
        </button>
      )}
      <button type="button" className={PRIMARY} disabled={!canExport} onClick={() => void start()}>
        {phase.kind === "done" ? "Export again" : "Export…"}
      </button>
    </footer>
  );

  return (
    <Modal
      open
      title="Export results"
      description="Runs the query again and writes every row to a file — not only the rows loaded in the grid. Big pages, written as they arrive."
      onClose={running ? undefined : closeExportDialog}
      footer={footer}
    >
      <div className="grid grid-cols-2 gap-3">
        <Field label="Format" htmlFor="export-format">
          <select
            id="export-format"
            className={FIELD}
            disabled={running}
            value={fields.format}
            onChange={(e) => setField({ format: e.target.value as ExportFields["format"] })}
          >
            {FORMATS.map((f) => (
              <option key={f.value} value={f.value}>
                {f.label}
              </option>
            ))}
          </select>
        </Field>
        {fields.format === "csv" ? (
          <Field label="Delimiter" htmlFor="export-delimiter">
            <select
              id="export-delimiter"
              className={FIELD}
              disabled={running}
              value={fields.delimiter}
              onChange={(e) => setField({ delimiter: e.target.value as ExportFields["delimiter"] })}
            >
              {DELIMITERS.map((d) => (
                <option key={d.label} value={d.value}>
                  {d.label}
                </option>
              ))}
            </select>
          </Field>
        ) : (
          <Field label="Sheet limit">
            <p className="py-1 text-muted">Excel allows 1,048,575 rows.</p>
          </Field>
        )}
      </div>
      <Field label="Row limit" htmlFor="export-row-limit">
        <input
          id="export-row-limit"
          className={`${FIELD} ${limit === null ? "border-error" : ""}`}
          inputMode="numeric"
          aria-invalid={limit === null}
          aria-describedby="export-row-limit-help"
          disabled={running}
          value={fields.rowLimit}
          onChange={(e) => setField({ rowLimit: rowLimitInput(e.target.value) })}
        />
        <p id="export-row-limit-help" className="text-muted">
          The export stops here even if the query has more rows. Each page of a few thousand rows costs a few seconds.
        </p>
      </Field>
      {!ordered && (
        <label className="flex items-start gap-2 rounded border border-warn/40 bg-warn/10 p-2">
          <input type="checkbox" className="mt-0.5" checked={wrap} disabled={running} onChange={(e) => setWrap(e.target.checked)} />
          <span>
            <b>No ORDER BY in the query.</b> Rows are fetched in pages; without a stable order Oracle may repeat or skip rows between
            pages. Add <b>ORDER BY 1</b> for this export (the query in the editor is not changed).
          </span>
        </label>
      )}
      <StatusRoom lines={3}>
        <PhaseLine phase={phase} />
      </StatusRoom>
    </Modal>
  );
}

function PhaseLine({ phase }: { phase: ExportPhase }) {
  switch (phase.kind) {
    case "idle":
      return null;
    case "running":
      return (
        <p role="status" className="flex items-center gap-2">
          <Spinner className="size-3.5" />
          {runningText(phase.progress)}
        </p>
      );
    case "done":
      return <Done result={phase.result} />;
    case "error":
      return (
        <p role="alert" className="flex items-start gap-2 whitespace-pre-wrap text-error">
          <CircleAlert aria-hidden className="mt-0.5 size-3.5 shrink-0" />
          {phase.error}
        </p>
      );
  }
}

function Done({ result }: { result: ExportResult }) {
  return (
    <div role="status" className="flex items-start gap-2">
      <CircleCheck aria-hidden className="mt-0.5 size-3.5 shrink-0 text-ok" />
      <div className="flex min-w-0 flex-col">
        <span>{doneText(result)}</span>
        <span className="break-all text-muted">{shownPath(result.path)}</span>
      </div>
    </div>
  );
}
