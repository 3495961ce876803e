// The wizard's state and its actions: saving early, testing, installing the
// objects, loading the catalog, and deleting its connection when abandoned.
import { useRef, useState } from "react";
import { errorText, invoke } from "../../bridge";
import { EMPTY_FORM, withKind } from "../form/form";
import { needsLogin } from "../auth";
import { findConnection } from "../connectionsStore";
import { kindSpec, type ConnectionKind } from "../kinds";
import { createConnection, deleteConnection, installObjects, probe, signIn, updateConnection } from "../operations";
import type { ConnectionInput } from "../records";
import { loadConnections } from "../connectionsStore";
import { loadCatalog } from "../../catalog/catalogStore";
import { statusText } from "../status";

export const STEPS = ["Kind", "Server & Auth", "Options", "Review"] as const;
export type Phase = { kind: "idle" } | { kind: "running"; label: string } | { kind: "error"; message: string };

export function useWizard() {
  const [form, setForm] = useState<ConnectionInput>(EMPTY_FORM);
  const [step, setStep] = useState(0);
  const [furthest, setFurthest] = useState(0);
  const [phase, setPhase] = useState<Phase>({ kind: "idle" });
  const [signedIn, setSignedIn] = useState(false);
  const [verified, setVerified] = useState(false);
  const [objectsExist, setObjectsExist] = useState(false);
  const [tableCount, setTableCount] = useState<number | null>(null);
  const [finished, setFinished] = useState(false);
  const savedId = useRef<string | null>(null);
  const spec = kindSpec(form.kind);
  const busy = phase.kind === "running";

  const goTo = (n: number) => {
    setStep(n);
    setFurthest((f) => Math.max(f, n));
    setPhase({ kind: "idle" });
  };

  const change = (patch: Partial<ConnectionInput>) => {
    const next = { ...form, ...patch };
    if (patch.baseUrl !== undefined || patch.authType !== undefined) setSignedIn(false);
    setVerified(false);
    setPhase({ kind: "idle" });
    setForm(next);
  };
  const chooseKind = (kind: ConnectionKind) => {
    if (kind !== form.kind) setSignedIn(false);
    setVerified(false);
    setForm(withKind(form, kind));
  };

  /** Update of the saved connection, else a create; then activate, reload. */
  const save = async (): Promise<string> => {
    const id = savedId.current;
    const saved = id ? await updateConnection(id, form) : await createConnection(form);
    savedId.current = saved.id;
    if (spec.runsSql) await invoke("set_active_connection", { id: saved.id });
    await loadConnections();
    if (form.authType === "sso") {
      const c = findConnection(saved.id);
      setSignedIn(!!c && !needsLogin(c, Date.now()));
    }
    return saved.id;
  };

  const run = async (label: string, work: () => Promise<void>) => {
    setPhase({ kind: "running", label });
    try {
      await work();
      setPhase({ kind: "idle" });
      return true;
    } catch (e) {
      setPhase({ kind: "error", message: errorText(e) });
      return false;
    }
  };

  const ensureSignedIn = async (id: string) => {
    const c = findConnection(id);
    if (form.authType === "sso" && !signedIn && c && needsLogin(c, Date.now())) {
      setPhase({ kind: "running", label: "Signing in…" });
      await signIn(id, false);
      setSignedIn(true);
    }
  };

  const test = () => {
    setVerified(false);
    return run(form.authType === "sso" ? "Signing in…" : "Testing…", async () => {
      const id = await save();
      const c = findConnection(id);
      if (form.authType === "sso" && c && needsLogin(c, Date.now())) {
        await signIn(id, false);
        setSignedIn(true);
      }
      setPhase({ kind: "running", label: "Checking the connection…" });
      const status = await probe(id);
      // The report service found no objects only after it accepted the sign-in:
      // the server step has passed, and Review installs them.
      const objectsMissing = spec.hasCatalogObjects && status?.kind === "error" && status.reason === "objects-missing";
      if (status?.kind !== "connected" && !objectsMissing) {
        const text = status ? statusText(status) : "Connection failed";
        throw status?.kind === "error" ? `${text}\n${status.message}` : text;
      }
      if (spec.hasCatalogObjects) setObjectsExist(!objectsMissing);
      setVerified(true);
    });
  };

  const next = async () => {
    if (step === 1 && form.authType === "sso" && !(await run("Saving…", async () => void (await save())))) return;
    if (step === 2 && !(await run("Saving…", async () => void (await save())))) return;
    goTo(step + 1);
  };

  const createObjects = () =>
    run("Creating Velisto objects…", async () => {
      const id = savedId.current ?? (await save());
      await ensureSignedIn(id);
      setPhase({ kind: "running", label: "Creating Velisto objects…" });
      await installObjects(id);
      setObjectsExist(true);
    });

  const loadMetadata = () =>
    run("Loading metadata…", async () => {
      const id = savedId.current ?? (await save());
      await ensureSignedIn(id);
      setPhase({ kind: "running", label: "Loading metadata…" });
      const status = await loadCatalog(id);
      setTableCount(status?.tableCount ?? 0);
    });

  const finish = () =>
    run("Saving…", async () => {
      await save();
      await loadConnections();
      setFinished(true);
    });

  /**
   * Closing before "Create Connection" has succeeded takes back what the wizard
   * saved; after it, every way of closing keeps the connection. While the
   * wizard works it cannot close (its save would outlive it), so there is no
   * close function then.
   */
  const close = busy
    ? undefined
    : () => {
        const id = savedId.current;
        savedId.current = null;
        if (id && !finished) void deleteConnection(id).catch(() => {});
      };

  return {
    form, spec, step, furthest, phase, busy, signedIn, verified, objectsExist, tableCount, finished,
    goTo, change, chooseKind, test, next, createObjects, loadMetadata, finish, close,
  };
}

export type Wizard = ReturnType<typeof useWizard>;
