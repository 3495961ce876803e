// What the page knows of each connection's table catalog: the status answered
// for it, the connections already asked, the connection completion works
// against, the last catalog error, the load in progress and the offers the
// user turned down. Also the load and status operations the connection
// dialogs use.
import { errorText, invoke, type MetadataStatus } from "../bridge";
import type { Connection } from "../connections/auth";
import { activeConnection, connectionsStore, findConnection } from "../connections/connectionsStore";
import { kindSpec } from "../connections/kinds";
import { createStore, useStore } from "../lib/store";
import { dropColumns } from "./columnCache";

export type CatalogState = {
  /** Connection id → the answer of metadata_status or load_metadata (null: no catalog). */
  statuses: Record<string, MetadataStatus | null>;
  /**
   * Connections whose status was asked in this page run, each with what its
   * catalog belonged to then (see catalogIdentity).
   */
  asked: Record<string, string>;
  /** The active connection's id while a catalog applies to it. */
  completionConnection: string | null;
  error: string | null;
  /** The connection whose catalog is being loaded. */
  loading: string | null;
  /** Connections whose offer was turned down with "Not now". */
  dismissed: string[];
};

const INITIAL: CatalogState = { statuses: {}, asked: {}, completionConnection: null, error: null, loading: null, dismissed: [] };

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

const withId = (ids: string[], id: string) => (ids.includes(id) ? ids : [...ids, id]);

/**
 * What a connection's catalog belongs to, as the back end keys it: the kind,
 * the server and, for an Autonomous Database, the schema. An edit that changes
 * it points the connection at another instance's catalog.
 */
export function catalogIdentity(c: Connection): string {
  return [c.kind ?? "fusion", (c.baseUrl ?? "").trim(), (c.atpSchema ?? "").trim().toUpperCase()].join("\n");
}

const identityOf = (id: string) => {
  const c = findConnection(id);
  return c ? catalogIdentity(c) : "";
};

function recordStatus(id: string, status: MetadataStatus | null, identity: string): void {
  catalogStore.set((s) => ({ ...s, statuses: { ...s.statuses, [id]: status ?? null }, asked: { ...s.asked, [id]: identity } }));
}

/** Forgets the status and columns of connections an edit pointed elsewhere, so they are asked again. */
function forgetMoved(): void {
  const { asked } = catalogStore.get();
  const moved = connectionsStore.get().connections.filter((c) => c.id in asked && asked[c.id] !== catalogIdentity(c)).map((c) => c.id);
  if (moved.length === 0) return;
  moved.forEach(dropColumns);
  catalogStore.set((s) => {
    const statuses = { ...s.statuses };
    const stillAsked = { ...s.asked };
    for (const id of moved) {
      delete statuses[id];
      delete stillAsked[id];
    }
    return { ...s, statuses, asked: stillAsked };
  });
}

/** Follows the active connection: completion works against it, and its status is asked once per catalog it points at. */
function followActive(): void {
  forgetMoved();
  const active = activeConnection();
  const id = catalogApplies(active) ? active.id : null;
  if (catalogStore.get().completionConnection !== id) catalogStore.set((s) => ({ ...s, completionConnection: id }));
  if (!id || id in catalogStore.get().asked) return;
  const identity = catalogIdentity(active!);
  catalogStore.set((s) => ({ ...s, asked: { ...s.asked, [id]: identity } }));
  invoke("metadata_status", { connectionId: id }).then(
    (status) => {
      // An answer for what the connection pointed at before an edit is not its status now.
      if (catalogStore.get().asked[id] === identity) recordStatus(id, status, identity);
    },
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
  const identity = identityOf(id);
  try {
    const status = await invoke("load_metadata", { connectionId: id });
    dropColumns(id);
    recordStatus(id, status, identity);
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
  const identity = identityOf(id);
  const status = await invoke("metadata_status", { connectionId: id });
  recordStatus(id, status, identity);
  return status;
}

/** "Not now": no offer for this connection until the page is loaded again. */
export function dismissOffer(id: string): void {
  catalogStore.set((s) => ({ ...s, dismissed: withId(s.dismissed, id) }));
}
