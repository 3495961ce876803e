// The edit dialog's pages: General, Authentication, Instance, and the status card.
import { CheckCircle2 } from "lucide-react";
import { useEffect } from "react";
import { AuthFields, ConnectionFields, MoreInfo, RoleSwitches } from "../form/fields";
import { BUTTON } from "../form/Modal";
import { catalogStatus } from "../../catalog/catalogStore";
import type { ConnectionStatus } from "../status";
import type { TokenState } from "../form/tokenState";
import { StatusGlyph } from "../../ui/StatusGlyph";
import { RestWrites } from "./RestWrites";
import { statusCard } from "./statusCard";
import type { Editor } from "./useEditor";

const TONES = { good: "border-ok/50 bg-ok/10", bad: "border-error/50 bg-error/10", neutral: "border-line" };

export function StatusCard({ e, status, token }: { e: Editor; status: ConnectionStatus; token: TokenState }) {
  const card = statusCard(e.action, status, e.form.authType === "sso", token);
  return (
    <div role="status" aria-label="Connection status" className={`flex items-start gap-2 rounded border p-2 ${TONES[card.tone]}`}>
      {card.glyph === "done" ? <CheckCircle2 aria-hidden className="size-3.5 text-ok" /> : <StatusGlyph kind={card.glyph} className="mt-0.5 size-3" />}
      <div className="flex min-w-0 flex-col gap-0.5">
        <span className="font-semibold whitespace-pre-wrap">{card.title}</span>
        {card.detail && <span className={`whitespace-pre-wrap text-muted ${card.mono ? "font-mono text-[11px]" : ""}`}>{card.detail}</span>}
      </div>
    </div>
  );
}

const SSO_TEXT = {
  objects:
    "No username or password needed here. Your username (and so the Velisto folder path) is discovered when you sign in, not entered upfront. The refresh button next to Save signs in again for a new token: quietly if your identity provider session is still alive, otherwise in a sign-in window.",
  other:
    "No username or password needed here. Signing in opens the Integration Cloud console, and the session cookie it leaves is what every request then carries. The cookie has no readable expiry, so it counts as live until the instance rejects it; when that happens, the refresh button next to Save signs in again.",
};

export function GeneralPage({ e }: { e: Editor }) {
  return <ConnectionFields form={e.form} change={e.change} />;
}

export function AuthPage({ e }: { e: Editor }) {
  return (
    <AuthFields form={e.form} change={e.change}>
      <p className="text-muted">{e.spec.hasCatalogObjects ? SSO_TEXT.objects : SSO_TEXT.other}</p>
    </AuthFields>
  );
}

function Row(props: { title: string; info: string; badge: string; button: string; disabled: boolean; onClick: () => void }) {
  return (
    <div className="flex items-center gap-2 rounded border border-line p-2">
      <span className="flex flex-1 items-center gap-1 font-semibold">
        {props.title}
        <MoreInfo text={props.info} />
        <span className="rounded bg-raised px-1 text-[10px] font-normal text-muted">{props.badge}</span>
      </span>
      <button type="button" className={BUTTON} disabled={props.disabled} onClick={props.onClick}>
        {props.button}
      </button>
    </div>
  );
}

export function InstancePage({ e, id, status }: { e: Editor; id: string; status: ConnectionStatus }) {
  useEffect(() => {
    if (e.spec.hasMetadata) catalogStatus(id).then((s) => s?.source && e.setTables(s.tableCount)).catch(() => {});
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, e.spec.hasMetadata]);
  const installed = e.action.kind === "objects" || status.kind === "connected";
  const missing = status.kind === "error" && status.reason === "objects-missing";
  return (
    <div className="flex flex-col gap-2">
      {e.spec.hasCatalogObjects && (
        <Row
          title="Velisto objects"
          info="The report and data model in your personal catalog folder. Recreate overwrites them — after an upgrade, or when a query starts failing on the report itself."
          badge={installed ? "installed" : missing ? "not installed" : ""}
          button={installed ? "Recreate" : "Create"}
          disabled={e.busy}
          onClick={() => void e.createObjects()}
        />
      )}
      {e.spec.hasMetadata && (
        <Row
          title="Table metadata"
          info="Table and column names for autocomplete — shared by every connection to this instance."
          badge={e.tables !== null ? `${e.tables.toLocaleString()} tables` : ""}
          button={e.tables !== null ? "Reload" : "Load"}
          disabled={e.busy}
          onClick={() => void e.loadMetadata()}
        />
      )}
      <RoleSwitches form={e.form} change={e.change} after={(role) => role.field === "mcpRest" && e.form.mcpRest && <RestWrites form={e.form} change={e.change} />} />
    </div>
  );
}
