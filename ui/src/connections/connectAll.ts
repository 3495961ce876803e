// Connect all: every connection signed in silently and checked, three at a
// time, with a stop flag and a toast that sums up. No sign-in window opens.
import { invoke } from "../bridge";
import { createStore, useStore } from "../lib/store";
import { notify, type ToastSpec } from "../lib/toasts";
import { needsCredentials, needsLogin, type Connection } from "./auth";
import { clearStatus, connectionsStore, loadConnections, setStatus } from "./connectionsStore";
import { probe } from "./operations";

export const WORKERS = 3;

export type ConnectAllOutcome = "connected" | "sign-in" | "credentials" | "failed" | "not-tried";
export type ConnectAllProgress = { done: number; total: number } | null;

export const connectAllStore = createStore<ConnectAllProgress>(null);
let stopRequested = false;

export function useConnectAllProgress(): ConnectAllProgress {
  return useStore(connectAllStore);
}

/** The workers finish the connection in hand and take no more. */
export function stopConnectAll(): void {
  if (connectAllStore.get()) stopRequested = true;
}

async function connectOne(c: Connection): Promise<ConnectAllOutcome> {
  if (needsCredentials(c)) return "credentials";
  if (!needsLogin(c, Date.now())) {
    if (connectionsStore.get().statuses[c.id]?.kind === "connected") return "connected";
  } else {
    setStatus(c.id, { kind: "checking" });
    try {
      await invoke("sso_refresh", { connectionId: c.id });
    } catch {
      clearStatus(c.id);
      return "sign-in";
    }
    await loadConnections().catch(() => {});
  }
  const status = await probe(c.id);
  return status?.kind === "connected" ? "connected" : "failed";
}

export async function connectAll(): Promise<void> {
  if (connectAllStore.get()) return;
  await loadConnections().catch(() => {});
  const list = connectionsStore.get().connections;
  if (list.length === 0) return;
  stopRequested = false;
  connectAllStore.set({ done: 0, total: list.length });
  const outcomes: (ConnectAllOutcome | undefined)[] = new Array(list.length);
  let next = 0;
  const worker = async () => {
    while (next < list.length && !stopRequested) {
      const i = next++;
      outcomes[i] = await connectOne(list[i]).catch((): ConnectAllOutcome => "failed");
      connectAllStore.set((p) => (p ? { ...p, done: p.done + 1 } : p));
    }
  };
  await Promise.all(Array.from({ length: Math.min(WORKERS, list.length) }, worker));
  connectAllStore.set(null);
  stopRequested = false;
  await loadConnections().catch(() => {});
  notify(connectAllSummary(list.map((c, i) => ({ nickname: c.nickname, outcome: outcomes[i] ?? "not-tried" }))));
}

const COUNTS: [ConnectAllOutcome, string][] = [
  ["sign-in", "need sign-in"],
  ["credentials", "need credentials"],
  ["failed", "failed"],
  ["not-tried", "not tried"],
];
const LINES: [ConnectAllOutcome, string][] = [
  ["sign-in", "Need sign-in"],
  ["credentials", "Need credentials"],
  ["failed", "Failed"],
];

function names(list: string[]): string {
  const shown = list.slice(0, 5).join(", ");
  return list.length > 5 ? `${shown}, +${list.length - 5} more` : shown;
}

/** The toast after a round. */
export function connectAllSummary(results: { nickname: string; outcome: ConnectAllOutcome }[]): ToastSpec {
  const of = (o: ConnectAllOutcome) => results.filter((r) => r.outcome === o).map((r) => r.nickname);
  const parts = [`${of("connected").length} connected`];
  for (const [o, words] of COUNTS) if (of(o).length) parts.push(`${of(o).length} ${words}`);
  const title = parts.join(", ");
  if (parts.length === 1) return { kind: "success", title };
  const lines = LINES.filter(([o]) => of(o).length).map(([o, label]) => `${label}: ${names(of(o))}`);
  return { kind: "warning", title, description: lines.length ? lines.join("\n") : undefined };
}
