// What the page does with connections: check, sign in, activate, create,
// update, delete and install the report objects, keeping statuses and the
// list consistent.
import { errorText, invoke } from "../bridge";
import { notify } from "../lib/toasts";
import { needsCredentials, needsLogin, type Connection } from "./auth";
import { clearStatus, connectionsStore, findConnection, loadConnections, materialChange, setStatus } from "./connectionsStore";
import { kindSpec } from "./kinds";
import type { ConnectionInput, InstallResult } from "./records";
import { statusAfterProbe, type ConnectionStatus, type Outcome } from "./status";

const CHECKS: Record<string, (id: string) => Promise<unknown>> = {
  atp: (id) => invoke("check_atp_connection", { connectionId: id }),
  oic: (id) => invoke("check_oic_connection", { connectionId: id }),
};
const sqlCheck = (id: string) => invoke("execute_sql", { sql: "select 1 from dual", params: [], connectionId: id });

/** Checks one connection; the new status is also the result. */
export async function probe(id: string, quiet = false): Promise<ConnectionStatus | null> {
  const c = findConnection(id);
  if (!c) return null;
  if (needsCredentials(c)) return { kind: "needs-credentials" };
  if (!quiet) setStatus(id, { kind: "checking" });
  let outcome: Outcome = { ok: true };
  try {
    await (CHECKS[c.kind ?? "fusion"] ?? sqlCheck)(id);
  } catch (e) {
    outcome = { ok: false, error: errorText(e) };
  }
  const status = statusAfterProbe(outcome, Date.now(), c.authType);
  setStatus(id, status);
  return status;
}

/** Silent sign-in first, the sign-in window when that fails; then (by default) a quiet check. */
export async function signIn(id: string, check = true): Promise<void> {
  try {
    await invoke("sso_refresh", { connectionId: id });
  } catch {
    await invoke("sso_login", { connectionId: id });
  }
  await loadConnections();
  setStatus(id, { kind: "connected", checkedAt: Date.now() });
  if (check) await probe(id, true);
}

async function signInOrProbe(c: Connection): Promise<void> {
  if (needsLogin(c, Date.now())) {
    try {
      await signIn(c.id);
    } catch (e) {
      notify({ kind: "error", title: "SSO login didn't complete", description: errorText(e) });
    }
    return;
  }
  if (connectionsStore.get().statuses[c.id]?.kind !== "connected") await probe(c.id);
}

/** A click on a connection: kinds that run SQL become active; then sign in or check. */
export async function activate(id: string): Promise<void> {
  let c = findConnection(id);
  if (!c) return;
  if (kindSpec(c.kind).runsSql) {
    await invoke("set_active_connection", { id });
    await loadConnections();
    c = findConnection(id);
    if (!c) return;
  }
  await signInOrProbe(c);
}

export async function createConnection(input: ConnectionInput): Promise<Connection> {
  const hadActive = connectionsStore.get().activeId !== null;
  const created = await invoke("create_connection", { input });
  await loadConnections();
  const fresh = findConnection(created.id) ?? created;
  if (!hadActive && !needsLogin(fresh, Date.now())) void probe(created.id).catch(() => {});
  return created;
}

export async function updateConnection(id: string, input: ConnectionInput): Promise<Connection> {
  const before = findConnection(id);
  const updated = await invoke("update_connection", { id, input });
  if (!before || materialChange(before, input)) clearStatus(id);
  await loadConnections();
  return updated;
}

export async function deleteConnection(id: string): Promise<void> {
  await invoke("delete_connection", { id });
  clearStatus(id);
  await loadConnections();
}

export const REPROBE_DELAY_MS = 1500;
export const REPROBES = 5;
const wait = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Installs the report objects, checks, and re-checks while the new objects are not yet seen. */
export async function installObjects(id: string): Promise<InstallResult> {
  const result = await invoke("ensure_velisto_objects", { connectionId: id });
  await probe(id);
  if (result.dm?.created || result.report?.created) {
    for (let i = 0; i < REPROBES; i++) {
      const s = connectionsStore.get().statuses[id];
      if (s?.kind !== "error" || s.reason !== "objects-missing") break;
      await wait(REPROBE_DELAY_MS);
      await probe(id, true);
    }
  }
  return result;
}
