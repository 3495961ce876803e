// When the bar offering to load a catalog shows, and what it says.
import type { Connection } from "../connections/auth";
import { activeConnection, statusOf, type ConnectionsState } from "../connections/connectionsStore";
import { catalogApplies, hasCatalog, type CatalogState } from "./catalogStore";

export const OFFER_TEXT = {
  lead: "Query hints need this instance's table catalog. Load it from",
  fusion: "One query, about 23,000 table names — a few seconds.",
  load: "Load metadata",
  loading: "Loading metadata…",
  dismiss: "Not now",
};

/**
 * The connection the bar offers a catalog for, or null: the active one, once
 * its status has been answered, when a catalog applies to it and it has none,
 * the offer was not turned down for it, and it is connected.
 */
export function offerFor(catalog: CatalogState, connections: ConnectionsState): Connection | null {
  const active = activeConnection(connections);
  if (!catalogApplies(active) || !(active.id in catalog.statuses)) return null;
  if (hasCatalog(catalog.statuses[active.id]) || catalog.dismissed.includes(active.id)) return null;
  return statusOf(active, connections).kind === "connected" ? active : null;
}

/** What loading costs: one query over the schema on an Autonomous Database, else the pod's whole list. */
export function offerDetail(c: Connection): string {
  if (c.kind !== "atp") return OFFER_TEXT.fusion;
  const schema = (c.atpSchema ?? "").trim();
  return `One query over the ${schema || "connection's"} schema.`;
}
