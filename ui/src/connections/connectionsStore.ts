// The connections as list_connections gave them, the active one, and the
// status the page keeps for each (reported to the back end on every change).
import { errorText, invoke, subscribe } from "../bridge";
import { createStore, useStore } from "../lib/store";
import { effectiveStatus, needsCredentials, needsLogin, type Connection } from "./auth";
import { kindSpec } from "./kinds";
import { runBlockedReason, statusAfterProbe, statusAfterQuery, type ConnectionStatus, type Outcome } from "./status";

export type ConnectionsState = {
  connections: Connection[];
  activeId: string | null;
  statuses: Record<string, ConnectionStatus>;
  loaded: boolean;
};

export const connectionsStore = createStore<ConnectionsState>({ connections: [], activeId: null, statuses: {}, loaded: false });

export function useConnections(): ConnectionsState {
  return useStore(connectionsStore);
}

export function activeConnection(s: ConnectionsState = connectionsStore.get()): Connection | null {
  return s.connections.find((c) => c.id === s.activeId) ?? null;
}

export function statusOf(c: Connection, s: ConnectionsState = connectionsStore.get()): ConnectionStatus {
  return effectiveStatus(c, s.statuses[c.id], Date.now());
}

/** Why a run may not start now, or null. */
export function currentRunBlockedReason(s: ConnectionsState = connectionsStore.get()): string | null {
  const active = activeConnection(s);
  return runBlockedReason(active, active ? statusOf(active, s) : { kind: "unknown" });
}

export function useRunBlockedReason(): string | null {
  return currentRunBlockedReason(useConnections());
}

export async function loadConnections(): Promise<void> {
  const store = await invoke<{ activeId: string | null; connections: Connection[] }>("list_connections");
  connectionsStore.set((s) => ({ ...s, connections: store.connections ?? [], activeId: store.activeId ?? null, loaded: true }));
}

let listening = false;
/** The first load (a failure leaves the list empty), then quiet reloads on connections://changed. */
export function startConnections(): void {
  loadConnections().catch(() => connectionsStore.set((s) => ({ ...s, loaded: true })));
  if (listening) return;
  listening = true;
  subscribe("connections://changed", () => void loadConnections().catch(() => {}));
}

export function setStatus(id: string, status: ConnectionStatus): void {
  connectionsStore.set((s) => ({ ...s, statuses: { ...s.statuses, [id]: status } }));
  invoke("report_connection_status", { connectionId: id, status: status.kind }).catch(() => {});
}

/** After a run or a further page: what it says about the active connection. */
export function noteQueryOutcome(outcome: Outcome): void {
  const active = activeConnection();
  if (!active) return;
  const status = statusAfterQuery(outcome, Date.now(), active.authType);
  if (status) setStatus(active.id, status);
}

const PROBES: Record<string, (id: string) => Promise<unknown>> = {
  atp: (id) => invoke("check_atp_connection", { connectionId: id }),
  oic: (id) => invoke("check_oic_connection", { connectionId: id }),
};
const sqlProbe = (id: string) => invoke("execute_sql", { sql: "select 1 from dual", params: [], connectionId: id });

/** Checks one connection; the new status is also the result. */
export async function probe(id: string, quiet = false): Promise<ConnectionStatus | null> {
  const c = connectionsStore.get().connections.find((x) => x.id === id);
  if (!c) return null;
  if (needsCredentials(c)) return { kind: "needs-credentials" };
  if (!quiet) setStatus(id, { kind: "checking" });
  let outcome: Outcome = { ok: true };
  try {
    await (PROBES[c.kind ?? "fusion"] ?? sqlProbe)(id);
  } catch (e) {
    outcome = { ok: false, error: errorText(e) };
  }
  const status = statusAfterProbe(outcome, Date.now(), c.authType);
  setStatus(id, status);
  return status;
}

/** A click on a connection: kinds that run SQL become active; either way it is checked unless connected. */
export async function activate(id: string): Promise<void> {
  let c = connectionsStore.get().connections.find((x) => x.id === id);
  if (!c) return;
  if (kindSpec(c.kind).runsSql) {
    await invoke("set_active_connection", { id });
    await loadConnections();
    c = connectionsStore.get().connections.find((x) => x.id === id);
    if (!c) return;
  }
  // Signing in belongs to the connections panel; here only a usable connection is checked.
  if (needsLogin(c, Date.now())) return;
  if (connectionsStore.get().statuses[id]?.kind !== "connected") await probe(id);
}
