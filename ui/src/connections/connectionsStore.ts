// The connections as list_connections gave them, the active one, and the
// status the page keeps for each (reported to the back end on every change).
import { invoke, subscribe } from "../bridge";
import { createStore, useStore } from "../lib/store";
import { effectiveStatus, type Connection } from "./auth";
import { takeBackStatuses, type HeldStatus } from "./heldStatuses";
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

/** Whether two loads of a connection differ in any field at all. */
export function recordChanged(before: Connection, after: Connection): boolean {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  const field = (c: Connection, k: string) => JSON.stringify((c as Record<string, unknown>)[k] ?? null);
  return [...keys].some((k) => field(before, k) !== field(after, k));
}

/**
 * Loads the list. A connection that is gone, or that changed since the last
 * load in the way `changed` says (by default materially: a change made
 * elsewhere, announced by connections://changed), loses its status, so it is
 * never shown connected without a check; so does the one named `alsoForget`.
 */
export async function loadConnections(changed: (before: Connection, after: Connection) => boolean = materialChange, alsoForget?: string): Promise<void> {
  const store = await invoke("list_connections");
  const next = store.connections ?? [];
  const before = new Map(connectionsStore.get().connections.map((c) => [c.id, c]));
  connectionsStore.set((s) => ({ ...s, connections: next, activeId: store.activeId ?? null, loaded: true }));
  const kept = new Set(next.map((c) => c.id));
  for (const id of Object.keys(connectionsStore.get().statuses)) {
    const old = before.get(id);
    const now = next.find((c) => c.id === id);
    if (!kept.has(id) || (old && now && changed(old, now)) || (now && now.nickname === alsoForget)) clearStatus(id);
  }
}

/** The mcp://activity kinds by which the server announces an assistant's change to a connection. */
const ASSISTANT_CHANGES = new Set(["connection_created", "connection_updated", "connection_deleted"]);

/**
 * After an assistant's change the server has forgotten the status of the
 * connection it changed, whatever changed (a rename too): the page forgets
 * the status of every record that changed at all, and of the one the event
 * names (in case another reload saw the change first).
 */
function onActivity(payload: unknown): void {
  const event = (payload ?? {}) as { kind?: unknown; connection?: unknown };
  if (typeof event.kind !== "string" || !ASSISTANT_CHANGES.has(event.kind)) return;
  const named = typeof event.connection === "string" ? event.connection : undefined;
  void loadConnections(recordChanged, named).catch(() => {});
}

/**
 * The first load of this page, with the statuses the back end still holds
 * from the page before it (see heldStatuses): both go into the store at once,
 * so no connection is ever drawn otherwise than the back end holds it. A
 * failed list leaves the panel empty.
 */
async function firstLoad(): Promise<void> {
  const [listed, held] = await Promise.all([
    invoke("list_connections").catch(() => null),
    invoke("reported_connection_statuses").catch((): HeldStatus[] | null => null),
  ]);
  const connections = listed?.connections ?? [];
  const { statuses, reports } = takeBackStatuses(connections, held, Date.now());
  // A status set meanwhile (none can be before the list is drawn) is the newer one.
  connectionsStore.set((s) => ({ ...s, connections, activeId: listed?.activeId ?? null, loaded: true, statuses: { ...statuses, ...s.statuses } }));
  for (const [id, kind] of reports) invoke("report_connection_status", { connectionId: id, status: kind }).catch(() => {});
}

let listening = false;
/**
 * The first load, then quiet reloads on connections://changed and on an
 * assistant's change to the connections.
 */
export function startConnections(): void {
  void firstLoad();
  if (listening) return;
  listening = true;
  subscribe("connections://changed", () => void loadConnections().catch(() => {}));
  subscribe("mcp://activity", onActivity);
}

/** Whether two statuses say the same (when a connection was last found connected does not count). */
function sameStatus(a: ConnectionStatus | undefined, b: ConnectionStatus): boolean {
  if (!a || a.kind !== b.kind) return false;
  return a.kind !== "error" || (b.kind === "error" && a.reason === b.reason && a.message === b.message);
}

/** A status that says what the kept one says changes nothing: no redraw, and nothing sent to the back end. */
export function setStatus(id: string, status: ConnectionStatus): void {
  if (sameStatus(connectionsStore.get().statuses[id], status)) return;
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

