// The edit dialog: a rail of pages, the open page, the status card and the actions.
import { RefreshCw } from "lucide-react";
import { AlertDialog } from "radix-ui";
import { useEffect, useState } from "react";
import { KindHelp } from "../form/fields";
import { BUTTON, Modal, PRIMARY } from "../form/Modal";
import { tokenState } from "../form/tokenState";
import type { EditPage } from "../panel/dialogs";
import { statusOf, useConnections } from "../connectionsStore";
import { kindDescription } from "../kinds";
import { useKeyboardReturn } from "../../editor/keyboardReturn";
import { StatusRoom } from "../../ui/StatusRoom";
import { Tip } from "../../ui/Tooltip";
import { AuthPage, GeneralPage, InstancePage, StatusCard } from "./EditPages";
import { useEditor, type Editor } from "./useEditor";

// Room for the tallest page (an Instance page with the REST writes open) beside the status card.
const EDITOR_HEIGHT = 520;

const PAGES: { id: EditPage; label: string }[] = [
  { id: "general", label: "General" },
  { id: "auth", label: "Authentication" },
  { id: "instance", label: "Instance" },
];

function DeleteButton({ e }: { e: Editor }) {
  const [asking, setAsking] = useState(false);
  const keyboard = useKeyboardReturn();
  return (
    <AlertDialog.Root open={asking} onOpenChange={setAsking}>
      <AlertDialog.Trigger asChild>
        <button type="button" className="mt-auto rounded px-2 py-1 text-left text-error hover:bg-error/10 disabled:opacity-40" disabled={e.busy}>
          {e.deleting ? "Deleting…" : "Delete connection"}
        </button>
      </AlertDialog.Trigger>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-[60] bg-black/40" />
        <AlertDialog.Content
          {...keyboard}
          className="fixed top-1/2 left-1/2 z-[70] flex w-[400px] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg border border-line bg-panel p-4 text-xs text-fg shadow-xl">
          <AlertDialog.Title className="text-sm font-semibold">Delete this connection?</AlertDialog.Title>
          <AlertDialog.Description className="text-muted">This removes the connection from Quorvane. It does not delete anything on the target instance.</AlertDialog.Description>
          <div className="flex justify-end gap-2">
            <AlertDialog.Cancel className={BUTTON}>Cancel</AlertDialog.Cancel>
            <AlertDialog.Action className={`${PRIMARY} bg-error`} onClick={() => void e.remove()}>
              Yes, delete
            </AlertDialog.Action>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}

export function ConnectionEditor({ id, page: initial, onClose }: { id: string; page: EditPage; onClose: () => void }) {
  const state = useConnections();
  const c = state.connections.find((x) => x.id === id);
  useEffect(() => {
    if (!c) onClose();
  }, [c, onClose]);
  if (!c) return null;
  return <EditorBody id={id} initial={initial} onClose={onClose} status={statusOf(c, state)} token={tokenState(c, Date.now())} />;
}

function EditorBody(props: { id: string; initial: EditPage; onClose: () => void; status: ReturnType<typeof statusOf>; token: ReturnType<typeof tokenState> }) {
  const e = useEditor(props.id, props.onClose);
  const [page, setPage] = useState<EditPage>(props.initial);
  const label = PAGES.find((p) => p.id === page)!.label;
  return (
    <Modal open wide height={EDITOR_HEIGHT} title="Edit Connection" description={kindDescription(e.spec)} onClose={e.busy ? undefined : props.onClose}>
      {/* The dialog keeps one height: only the page scrolls, so the status card and the buttons under it
          stay where they are from page to page. */}
      <div className="flex min-h-0 flex-1 gap-3">
        <nav aria-label="Pages" className="flex w-36 shrink-0 flex-col gap-1 border-r border-line pr-2">
          <span className="flex items-center gap-1 text-[11px] text-muted uppercase">
            {e.spec.tab}
            <KindHelp spec={e.spec} />
          </span>
          {PAGES.map((p) => (
            <button key={p.id} type="button" aria-current={p.id === page ? "page" : undefined} className="rounded px-2 py-1 text-left hover:bg-raised aria-[current=page]:bg-raised" onClick={() => setPage(p.id)}>
              {p.label}
            </button>
          ))}
          <DeleteButton e={e} />
        </nav>
        <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-3">
          <h3 className="font-semibold">{label}</h3>
          <div className="-mx-1 flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-1">
            {page === "general" && <GeneralPage e={e} />}
            {page === "auth" && <AuthPage e={e} />}
            {page === "instance" && <InstancePage e={e} id={props.id} status={props.status} />}
          </div>
          {/* On every page: the Instance page's actions report here too. */}
          <StatusRoom lines={6}>
            <StatusCard e={e} status={props.status} token={props.token} />
            {e.error && <p role="alert" className="mt-1 whitespace-pre-wrap text-error">{e.error}</p>}
          </StatusRoom>
          <footer className="flex shrink-0 items-center justify-end gap-2">
            {page !== "instance" && e.form.authType === "basic" && (
              <button type="button" className={BUTTON} disabled={e.busy} onClick={() => void e.test()}>
                Test connection
              </button>
            )}
            {e.form.authType === "sso" && (
              <Tip label="Signs in again to get a new token. Quiet if your identity provider session is still alive, otherwise a sign-in window opens.">
                <button type="button" className={`${BUTTON} flex items-center gap-1 whitespace-nowrap`} disabled={e.busy} onClick={() => void e.refreshToken()}>
                  <RefreshCw aria-hidden className="size-3.5" />
                  Refresh token
                </button>
              </Tip>
            )}
            <button type="button" className={PRIMARY} disabled={e.busy} onClick={() => void e.save()}>
              Save
            </button>
          </footer>
        </div>
      </div>
    </Modal>
  );
}
