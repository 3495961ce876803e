// The connection form shared by the wizard and the edit dialog: initial
// values, a form from a stored connection, the kind switch and the checks.
import type { Connection } from "../auth";
import { ALL_ROLE_FIELDS, kindSpec, type ConnectionKind } from "../kinds";
import type { ConnectionInput } from "../records";

export const EMPTY_FORM: ConnectionInput = {
  nickname: "", baseUrl: "", username: "", password: "", authType: "basic",
  mcpData: false, mcpBip: false, mcpRest: false,
  restWrites: { post: false, patch: false, put: false, delete: false },
  mcpOic: false, mcpAtp: false, atpSchema: "", allowInvalidCerts: false, kind: "fusion",
};

export function formFrom(c: Connection): ConnectionInput {
  const w = (c.restWrites ?? {}) as Partial<ConnectionInput["restWrites"]>;
  return {
    nickname: c.nickname, baseUrl: c.baseUrl, username: c.username ?? "", password: c.password ?? "",
    authType: c.authType === "sso" ? "sso" : "basic",
    mcpData: !!c.mcpData, mcpBip: !!c.mcpBip, mcpRest: !!c.mcpRest,
    restWrites: { post: !!w.post, patch: !!w.patch, put: !!w.put, delete: !!w.delete },
    mcpOic: !!c.mcpOic, mcpAtp: !!c.mcpAtp,
    atpSchema: c.atpSchema ?? "", allowInvalidCerts: !!c.allowInvalidCerts,
    kind: kindSpec(c.kind).kind,
  };
}

/** A new kind keeps the sign-in method and the roles it supports. */
export function withKind(form: ConnectionInput, kind: ConnectionKind): ConnectionInput {
  const spec = kindSpec(kind);
  const next: ConnectionInput = { ...form, kind, authType: spec.supportsSso ? form.authType : "basic" };
  for (const field of ALL_ROLE_FIELDS) if (!spec.roles.some((r) => r.field === field)) next[field] = false;
  if (!next.mcpRest) next.restWrites = { post: false, patch: false, put: false, delete: false };
  return next;
}

const blank = (s: string) => s.trim() === "";

export function canSignIn(f: ConnectionInput): boolean {
  if (blank(f.nickname) || blank(f.baseUrl)) return false;
  if (kindSpec(f.kind).needsSchema && blank(f.atpSchema)) return false;
  return f.authType === "sso" || (!blank(f.username) && !blank(f.password));
}

/** The edit dialog's check before anything that saves; null when the form may be saved. */
export function validationError(f: ConnectionInput): string | null {
  const spec = kindSpec(f.kind);
  if (blank(f.nickname) || blank(f.baseUrl)) return `Nickname and ${spec.urlLabel} are required.`;
  if (spec.needsSchema && blank(f.atpSchema)) return "Schema is required — it is part of the ORDS endpoint path.";
  if (f.authType === "basic" && (blank(f.username) || blank(f.password)))
    return "Username and Password are required for Username/Password auth.";
  return null;
}
