// Connection statuses: what a run or a check says about a connection, and the
// labels, hints and texts the panels, the run button and the dialogs show.
import { classify, ERROR_CLASSES, type AuthType, type ErrorClass } from "../errors/errorClass";
import { kindSpec } from "./kinds";

export type ConnectionStatus =
  | { kind: "unknown" }
  | { kind: "checking" }
  | { kind: "connected"; checkedAt: number }
  | { kind: "needs-login" }
  | { kind: "needs-credentials" }
  | { kind: "error"; reason: ErrorClass; message: string };

export type StatusKind = ConnectionStatus["kind"];

/** The outcome of a run, a further page or a check: success or the error text. */
export type Outcome = { ok: true } | { ok: false; error: string };

/** Status after a run or a further page; null leaves the status as it is. */
export function statusAfterQuery(outcome: Outcome, now: number, authType: AuthType | string): ConnectionStatus | null {
  if (outcome.ok) return { kind: "connected", checkedAt: now };
  const cls = classify(outcome.error, authType);
  switch (cls) {
    case "local":
      return null;
    case "query": // the connection worked; the SQL did not
      return { kind: "connected", checkedAt: now };
    case "needs-login":
      return { kind: "needs-login" };
    default:
      return { kind: "error", reason: cls, message: outcome.error };
  }
}

/** Status after a connection check: a check's SQL is ours, so a SQL error means broken objects. */
export function statusAfterProbe(outcome: Outcome, now: number, authType: AuthType | string): ConnectionStatus {
  if (!outcome.ok && classify(outcome.error, authType) === "query") {
    return { kind: "error", reason: "objects-broken", message: outcome.error };
  }
  return (
    statusAfterQuery(outcome, now, authType) ?? {
      kind: "error",
      reason: "connection",
      message: outcome.ok ? "" : outcome.error,
    }
  );
}

const LABELS: Record<Exclude<StatusKind, "error">, string> = {
  unknown: "Not checked",
  checking: "Checking…",
  connected: "Connected",
  "needs-login": "Needs login",
  "needs-credentials": "Needs credentials",
};

const HINTS: Record<Exclude<StatusKind, "error">, string | null> = {
  unknown: "Rest the cursor on the connection, or click it, to check it.",
  checking: null,
  connected: null,
  "needs-login": "Log in with SSO from the connections dialog.",
  "needs-credentials": "Edit the connection and enter your username and password.",
};

export function statusLabel(status: ConnectionStatus): string {
  if (status.kind !== "error") return LABELS[status.kind];
  // Only connection-problem classes ever become a reason, and all of them have a title.
  return ERROR_CLASSES[status.reason].title ?? ERROR_CLASSES.connection.title!;
}

export function statusHint(status: ConnectionStatus): string | null {
  return status.kind === "error" ? ERROR_CLASSES[status.reason].hint : HINTS[status.kind];
}

export function statusText(status: ConnectionStatus): string {
  const hint = statusHint(status);
  return hint ? `${statusLabel(status)} — ${hint}` : statusLabel(status);
}

/** Why Run is refused for the active connection, or null when runs may start. */
export function runBlockedReason(
  active: { nickname: string; kind?: string | null } | null,
  effectiveStatus: ConnectionStatus,
): string | null {
  if (!active) return "No connection selected";
  const spec = kindSpec(active.kind);
  if (!spec.runsSql) return `${active.nickname}: ${spec.label} connections don't run SQL`;
  if (effectiveStatus.kind === "connected") return null;
  return `${active.nickname}: ${statusText(effectiveStatus)}`;
}
