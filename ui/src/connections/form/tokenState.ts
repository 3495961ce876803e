// What the stored single sign-on token of a connection says, for the forms.
import { tokenExpiry, tokenValid, type Connection } from "../auth";
import { kindSpec } from "../kinds";

export type TokenState =
  | { kind: "none" }
  | { kind: "expired" }
  | { kind: "valid"; expiry: string | null; opaque: boolean };

const two = (n: number) => String(n).padStart(2, "0");

/** Hour and minute when the expiry is today, else the day and short month first. */
export function expiryText(expMs: number, nowMs: number): string {
  const at = new Date(expMs);
  const time = `${two(at.getHours())}:${two(at.getMinutes())}`;
  if (at.toDateString() === new Date(nowMs).toDateString()) return time;
  return `${at.getDate()} ${at.toLocaleString("en", { month: "short" })} ${time}`;
}

export function tokenState(c: Pick<Connection, "ssoToken" | "kind"> | undefined, nowMs: number): TokenState {
  const token = c?.ssoToken;
  if (!token) return { kind: "none" };
  if (kindSpec(c.kind).opaqueSession) return { kind: "valid", expiry: null, opaque: true };
  if (!tokenValid(token, nowMs / 1000)) return { kind: "expired" };
  const exp = tokenExpiry(token);
  return { kind: "valid", expiry: exp === null ? null : expiryText(exp * 1000, nowMs), opaque: false };
}

export function tokenText(t: TokenState): string | null {
  if (t.kind !== "valid") return null;
  if (t.opaque) return "Session cookie with no readable expiry. Refresh it if requests are rejected.";
  return t.expiry === null ? null : `Token valid until ${t.expiry}.`;
}
