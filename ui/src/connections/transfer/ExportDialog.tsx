// Export: choose connections, then a file; the file carries no secrets.
import { useState } from "react";
import { dialog, errorText, invoke } from "../../bridge";
import { BUTTON, Modal, PRIMARY } from "../form/Modal";
import { FILE_FILTER } from "../panel/fileFilter";
import { useConnections } from "../connectionsStore";
import { CONNECTION_KINDS, kindSpec } from "../kinds";
import { nativeChoice } from "../../lib/nativeDialog";
import { shownPath } from "../../lib/pathText";
import { notify } from "../../lib/toasts";
import { StatusRoom } from "../../ui/StatusRoom";
import { exportedTitle, exportFileName } from "./transferTexts";

export function ExportDialog({ onClose }: { onClose: () => void }) {
  const { connections } = useConnections();
  const [chosen, setChosen] = useState(() => new Set(connections.map((c) => c.id)));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const all = chosen.size === connections.length;
  const toggle = (id: string) =>
    setChosen((s) => {
      const next = new Set(s);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const run = async () => {
    setError(null);
    const path = await nativeChoice(() => dialog.pickSaveFile({ defaultPath: exportFileName(new Date()), filters: FILE_FILTER }));
    if (!path) return;
    setBusy(true);
    try {
      const ids = connections.filter((c) => chosen.has(c.id)).map((c) => c.id);
      const n = await invoke("export_connections", { ids, path });
      notify({ kind: "success", title: exportedTitle(n), description: shownPath(path) });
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
    <button type="button" className={PRIMARY} disabled={busy || chosen.size === 0} onClick={() => void run()}>
      {chosen.size ? `Export ${chosen.size}…` : "Export …"}
    </button>
  </footer>
  );

  return (
    <Modal
      open
      title="Export connections"
      description="The file lists where each connection points: its name, type, URL and sign-in method. No passwords, usernames, tokens or MCP settings go in it, so it is safe to send."
      onClose={busy ? undefined : onClose}
      footer={footer}
    >
      <button type="button" className="self-start text-accent hover:underline" onClick={() => setChosen(all ? new Set() : new Set(connections.map((c) => c.id)))}>
        {all ? "Select none" : "Select all"}
      </button>
      <div className="flex max-h-72 flex-col gap-2 overflow-auto">
        {CONNECTION_KINDS.map((spec) => {
          const members = connections.filter((c) => kindSpec(c.kind).kind === spec.kind);
          if (!members.length) return null;
          return (
            <fieldset key={spec.kind} className="flex flex-col gap-1">
              <legend className="text-[11px] text-muted">{spec.label}</legend>
              {members.map((c) => (
                <label key={c.id} className="flex items-center gap-2">
                  <input type="checkbox" checked={chosen.has(c.id)} onChange={() => toggle(c.id)} />
                  {c.nickname}
                </label>
              ))}
            </fieldset>
          );
        })}
      </div>
      <StatusRoom lines={3}>{error && <p role="alert" className="whitespace-pre-wrap text-error">{error}</p>}</StatusRoom>
    </Modal>
  );
}
