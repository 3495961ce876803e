// The edit dialog's state and actions: save, test, refresh the token, install
// the objects, load the catalog, delete.
import { useState } from "react";
import { errorText, invoke } from "../../bridge";
import { formFrom, validationError } from "../form/form";
import { needsLogin } from "../auth";
import { findConnection, loadConnections } from "../connectionsStore";
import { kindSpec } from "../kinds";
import { deleteConnection, installObjects, probe, signIn, updateConnection } from "../operations";
import type { ConnectionInput, InstallResult } from "../records";
import { loadCatalog } from "../../catalog/catalogStore";
import { statusText, type ConnectionStatus } from "../status";
import { notify } from "../../lib/toasts";

export type Action =
  | { kind: "idle" }
  | { kind: "running"; stage: string }
  | { kind: "connected" }
  | { kind: "objects"; summary: string }
  | { kind: "metadata"; summary: string }
  | { kind: "error"; message: string };

export const STAGES = {
  saving: "Saving connection…",
  activating: "Activating…",
  login: "Signing in…",
  creating: "Creating Velisto objects…",
  querying: "Checking the connection…",
  metadata: "Loading metadata (FND_TABLES)…",
};

const failureText = (prefix: string, s: ConnectionStatus | null) =>
  `${prefix}${s ? statusText(s) : "Connection failed"}${s?.kind === "error" ? `\n${s.message}` : ""}`;

export function installSummary(r: InstallResult): string {
  const word = (x: { created: boolean }) => (x.created ? "created" : "already present");
  return `VelistoReport.xdo ${word(r.report)}, VelistoDM.xdm ${word(r.dm)} — in ${r.folder}.`;
}

export function useEditor(id: string, onClose: () => void) {
  const [form, setForm] = useState<ConnectionInput>(() => formFrom(findConnection(id)!));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [action, setAction] = useState<Action>({ kind: "idle" });
  const [tables, setTables] = useState<number | null>(null);
  const spec = kindSpec(form.kind);
  const busy = action.kind === "running" || saving || deleting || refreshing;

  const change = (patch: Partial<ConnectionInput>) => {
    setForm((f) => ({ ...f, ...patch }));
    setAction({ kind: "idle" });
  };
  const stage = (s: keyof typeof STAGES) => setAction({ kind: "running", stage: STAGES[s] });

  /** Validates, saves, activates, and signs in when needed (or forced). */
  const saveForAction = async (forceSignIn = false): Promise<boolean> => {
    const invalid = validationError(form);
    setError(invalid);
    if (invalid) return false;
    stage("saving");
    await updateConnection(id, form);
    if (spec.runsSql) {
      stage("activating");
      await invoke("set_active_connection", { id });
    }
    await loadConnections();
    const c = findConnection(id);
    if (form.authType === "sso" && (forceSignIn || (c && needsLogin(c, Date.now())))) {
      stage("login");
      await signIn(id, false);
    }
    return true;
  };

  /** Runs an action; its outcome is the result (null when validation stopped it). */
  const act = async (work: () => Promise<Action | null>): Promise<Action | null> => {
    let done: Action | null;
    try {
      done = await work();
    } catch (e) {
      done = { kind: "error", message: errorText(e) };
    }
    setAction(done ?? { kind: "idle" });
    return done;
  };

  const test = (forceSignIn = false) =>
    act(async () => {
      if (!(await saveForAction(forceSignIn))) return null;
      stage("querying");
      const s = await probe(id);
      if (s?.kind !== "connected") return { kind: "error", message: failureText("", s) };
      return { kind: "connected" };
    });

  const refreshToken = async () => {
    setRefreshing(true);
    const done = await test(true);
    setRefreshing(false);
    if (done?.kind === "connected") notify({ kind: "success", title: "Token refreshed", description: form.nickname });
    else if (done?.kind === "error") notify({ kind: "error", title: "Couldn't refresh the token", description: done.message });
  };

  const loadMetadata = () =>
    act(async () => {
      if (!(await saveForAction())) return null;
      stage("querying");
      const s = await probe(id);
      if (s?.kind !== "connected") return { kind: "error", message: failureText("Can't load metadata — ", s) };
      stage("metadata");
      const status = await loadCatalog(id);
      const n = status?.tableCount ?? 0;
      setTables(n);
      return { kind: "metadata", summary: `Loaded ${n.toLocaleString()} tables from ${form.nickname}. Query hints now use this instance.` };
    });

  const createObjects = () =>
    act(async () => {
      if (!(await saveForAction())) return null;
      stage("creating");
      return { kind: "objects", summary: installSummary(await installObjects(id)) };
    });

  const save = async () => {
    const invalid = validationError(form);
    setError(invalid);
    if (invalid) return;
    setSaving(true);
    try {
      await updateConnection(id, form);
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    setDeleting(true);
    try {
      await deleteConnection(id);
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setDeleting(false);
    }
  };

  return { form, spec, error, saving, deleting, refreshing, action, busy, tables, setTables, change, test, refreshToken, loadMetadata, createObjects, save, remove };
}

export type Editor = ReturnType<typeof useEditor>;
