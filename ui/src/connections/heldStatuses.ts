// The statuses a page loaded afresh takes back from the back end. The back
// end keeps what the page reported for the life of the program, and lets
// assistants use a connection only while it holds "connected"; when the
// page's process dies and the shell loads the page again, the new page shows
// what the back end holds, as far as it can show it, and tells the back end
// whatever it shows otherwise. So the two agree from the first drawing of
// the list on, and the back end never holds more than the window shows.
import { effectiveStatus, type Connection } from "./auth";
import type { ConnectionStatus, StatusKind } from "./status";

/** One connection's status text, as the back end holds it. */
export type HeldStatus = { connectionId: string; status: string };

const UNKNOWN = "unknown";

/**
 * The held texts the page can show as they are. "checking" went with the page
 * that was checking, and "error" comes without its class and text, so both
 * read as not checked.
 */
const TAKEN: Record<string, ((now: number) => ConnectionStatus) | undefined> = {
  connected: (now) => ({ kind: "connected", checkedAt: now }),
  "needs-login": () => ({ kind: "needs-login" }),
  "needs-credentials": () => ({ kind: "needs-credentials" }),
};

export type TakenBack = {
  /** What the page keeps for each listed connection it does not show as unknown. */
  statuses: Record<string, ConnectionStatus>;
  /** What to report so the back end holds what the page shows, in list order. */
  reports: [string, StatusKind][];
};

/**
 * `held` is null when the back end could not be asked: then every listed
 * connection is reported as shown, since what is held is not known. A held
 * status the page shows otherwise (a token that expired meanwhile, a password
 * since emptied) is reported as shown; one of a connection no longer listed
 * (or when the list failed, of every connection) is reported as unknown.
 */
export function takeBackStatuses(connections: Connection[], held: HeldStatus[] | null, now: number): TakenBack {
  const texts = new Map((held ?? []).map((h) => [h.connectionId, h.status]));
  const statuses: Record<string, ConnectionStatus> = {};
  const reports: [string, StatusKind][] = [];
  for (const c of connections) {
    const text = texts.get(c.id) ?? UNKNOWN;
    const shown = effectiveStatus(c, TAKEN[text]?.(now), now);
    if (shown.kind !== "unknown") statuses[c.id] = shown;
    if (held === null || shown.kind !== text) reports.push([c.id, shown.kind]);
    texts.delete(c.id);
  }
  for (const [id, text] of texts) if (text !== UNKNOWN) reports.push([id, "unknown"]);
  return { statuses, reports };
}
