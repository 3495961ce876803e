// What the page knows of each connection's table catalog: the status answered
// for it, the connections already asked, the connection completion works
// against, the last catalog error, the load in progress and the offers the
// user turned down. Also the load and status operations the connection
// dialogs use.
import { errorText, invoke, type MetadataStatus } from "../bridge";
import type { Connection } from "../connections/auth";
import { activeConnection, connectionsStore } from "../connections/connectionsStore";
import { kindSpec } from "../connections/kinds";
import { createStore, useStore } from "../lib/store";
import { dropColumns } from "./columnCache";

export type CatalogState = {
  /** Connection id → the answer of metadata_status or load_metadata (null: no catalog). */
  statuses: Record<string, MetadataStatus | null>;
  /** Connections whose status was asked in this page run. */
  asked: string[];
  /** The active connection's id while a catalog applies to it. */
  completionConnection: string | null;
  error: string | null;
  /** The connection whose catalog is being loaded. */
  loading: string | null;
  /** Connections whose offer was turned down with "Not now". */
  dismissed: string[];
};

const INITIAL: CatalogState = { statuses: {}, asked: [], completionConnection: null, error: null, loading: null, dismissed: [] };

export const catalogStore = createStore<CatalogState>(INITIAL);

export function useCatalog(): CatalogState {
  return useStore(catalogStore);
}

/** Fusion pods and Autonomous Databases have a catalog; Integration Cloud has none. */
export function catalogApplies(c: Connection | null): c is Connection {
  return c !== null && kindSpec(c.kind).hasMetadata;
}

/** A null answer and an answer without a source both mean: no catalog. */
export function hasCatalog(status: MetadataStatus | null | undefined): boolean {
  return Boolean(status?.source);
}

const withAsked = (asked: string[], id: string) => (asked.includes(id) ? asked : [...asked, id]);

function recordStatus(id: string, status: MetadataStatus | null): void {
  catalogStore.set((s) => ({ ...s, statuses: { ...s.statuses, [id]: status ?? null }, asked: withAsked(s.asked, id) }));
}

/** Follows the active connection: completion works against it, and its status is asked once. */
function followActive(): void {
  const active = activeConnection();
  const id = catalogApplies(active) ? active.id : null;
  if (catalogStore.get().completionConnection !== id) catalogStore.set((s) => ({ ...s, completionConnection: id }));
  if (!id || catalogStore.get().asked.includes(id)) return;
  catalogStore.set((s) => ({ ...s, asked: withAsked(s.asked, id) }));
  invoke("metadata_status", { connectionId: id }).then(
    (status) => recordStatus(id, status),
    (e) => catalogStore.set((s) => ({ ...s, error: errorText(e) })),
  );
}

let following = false;
export function startCatalog(): void {
  if (following) return;
  following = true;
  connectionsStore.subscribe(followActive);
  followActive();
}

/** Loads a connection's catalog; answers its new status, or fails with the error text (kept as the catalog error). */
export async function loadCatalog(id: string): Promise<MetadataStatus> {
  catalogStore.set((s) => ({ ...s, loading: id, error: null }));
  try {
    const status = await invoke("load_metadata", { connectionId: id });
    dropColumns(id);
    recordStatus(id, status);
    return status;
  } catch (e) {
    catalogStore.set((s) => ({ ...s, error: errorText(e) }));
    throw e;
  } finally {
    catalogStore.set((s) => (s.loading === id ? { ...s, loading: null } : s));
  }
}

/** The catalog status of a connection, as the back end answers it now. */
export async function catalogStatus(id: string): Promise<MetadataStatus | null> {
  const status = await invoke("metadata_status", { connectionId: id });
  recordStatus(id, status);
  return status;
}

/** "Not now": no offer for this connection until the page is loaded again. */
export function dismissOffer(id: string): void {
  catalogStore.set((s) => ({ ...s, dismissed: withAsked(s.dismissed, id) }));
}
