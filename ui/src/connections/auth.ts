// Whether a connection can be used as it stands: a single sign-on token that
// is still valid, a username and password that are filled in.
import type { ConnectionStatus } from "./status";

export type Connection = {
  id: string;
  nickname: string;
  baseUrl: string;
  username: string;
  password: string;
  authType: "basic" | "sso" | string;
  ssoToken?: string | null;
  kind?: string | null;
  atpSchema?: string | null;
  [more: string]: unknown;
};

/** `exp` of a JWT's payload in Unix seconds, or null when it can't be read. */
export function tokenExpiry(token: string): number | null {
  const part = token.split(".")[1];
  if (!part) return null;
  try {
    const b64 = part.replace(/-/g, "+").replace(/_/g, "/").padEnd(Math.ceil(part.length / 4) * 4, "=");
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const exp = JSON.parse(new TextDecoder().decode(bytes))?.exp;
    return typeof exp === "number" && Number.isFinite(exp) ? exp : null;
  } catch {
    return null;
  }
}

/** Present, and either without a readable expiry or valid for more than another minute. */
export function tokenValid(token: string | null | undefined, nowSeconds: number): boolean {
  if (!token) return false;
  const exp = tokenExpiry(token);
  return exp === null || exp - 60 > nowSeconds;
}

export function needsLogin(c: Connection, nowMs: number): boolean {
  if (c.authType !== "sso") return false;
  // An Integration Cloud session cookie has no readable expiry.
  if (c.kind === "oic") return !c.ssoToken;
  return !tokenValid(c.ssoToken, nowMs / 1000);
}

export function needsCredentials(c: Connection): boolean {
  return c.authType !== "sso" && (!c.username?.trim() || !c.password?.trim());
}

export function effectiveStatus(c: Connection, known: ConnectionStatus | undefined, nowMs: number): ConnectionStatus {
  if (needsLogin(c, nowMs)) return { kind: "needs-login" };
  if (needsCredentials(c)) return { kind: "needs-credentials" };
  return known ?? { kind: "unknown" };
}
