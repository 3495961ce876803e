// The connections as list_connections gave them, the active one, and the
// status the page keeps for each (reported to the back end on every change).
import { invoke, subscribe } from "../bridge";
import { createStore, useStore } from "../lib/store";
import { effectiveStatus, type Connection } from "./auth";
import { runBlockedReason, statusAfterQuery, type ConnectionStatus, type Outcome } from "./status";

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

/** Why a run on that connection may not go out now, or null. */
export function runBlockedReasonFor(id: string | null, s: ConnectionsState = connectionsStore.get()): string | null {
  const c = s.connections.find((x) => x.id === id) ?? null;
  return runBlockedReason(c, c ? statusOf(c, s) : { kind: "unknown" });
}

/** Why a run on the active connection may not start now, or null. */
export function currentRunBlockedReason(s: ConnectionsState = connectionsStore.get()): string | null {
  return runBlockedReasonFor(s.activeId, s);
}

export function useRunBlockedReason(): string | null {
  return currentRunBlockedReason(useConnections());
}

type Material = Pick<Connection, "baseUrl" | "authType" | "username" | "password"> & {
  kind?: string | null;
  atpSchema?: string | null;
  allowInvalidCerts?: unknown;
};

/** Whether a change points the connection somewhere else or signs in otherwise. */
export function materialChange(before: Material, after: Material): boolean {
  if ((before.baseUrl ?? "").trim() !== (after.baseUrl ?? "").trim()) return true;
  if ((before.kind ?? "fusion") !== (after.kind ?? "fusion")) return true;
  if (before.authType !== after.authType) return true;
  if ((before.atpSchema ?? "") !== (after.atpSchema ?? "")) return true;
  if (Boolean(before.allowInvalidCerts) !== Boolean(after.allowInvalidCerts)) return true;
  return after.authType === "basic" && (before.username !== after.username || before.password !== after.password);
}

/**
 * Loads the list. A connection that changed materially since the last load
 * (a change made elsewhere, announced by connections://changed) or that is
 * gone loses its status, so it is never shown connected without a check.
 */
export async function loadConnections(): Promise<void> {
  const store = await invoke("list_connections");
  const next = store.connections ?? [];
  const before = new Map(connectionsStore.get().connections.map((c) => [c.id, c]));
  connectionsStore.set((s) => ({ ...s, connections: next, activeId: store.activeId ?? null, loaded: true }));
  const kept = new Set(next.map((c) => c.id));
  for (const id of Object.keys(connectionsStore.get().statuses)) {
    const old = before.get(id);
    const now = next.find((c) => c.id === id);
    if (!kept.has(id) || (old && now && materialChange(old, now))) clearStatus(id);
  }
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

/** Forgets a connection's status and reports it as unknown. */
export function clearStatus(id: string): void {
  connectionsStore.set((s) => {
    if (!(id in s.statuses)) return s;
    const { [id]: _gone, ...rest } = s.statuses;
    return { ...s, statuses: rest };
  });
  invoke("report_connection_status", { connectionId: id, status: "unknown" }).catch(() => {});
}

export function findConnection(id: string): Connection | undefined {
  return connectionsStore.get().connections.find((c) => c.id === id);
}

/** After a run or a further page: what it says about the connection it went to. */
export function noteQueryOutcome(connectionId: string, outcome: Outcome): void {
  const c = findConnection(connectionId);
  if (!c) return; // deleted meanwhile: nothing to report
  const status = statusAfterQuery(outcome, Date.now(), c.authType);
  if (status) setStatus(c.id, status);
}

