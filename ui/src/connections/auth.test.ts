import { describe, expect, it } from "vitest";
import { effectiveStatus, type Connection } from "./auth";

const NOW_S = 1_700_000_000;
const jwt = (payload: object) =>
  `h.${btoa(JSON.stringify(payload)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "")}.s`;
const conn = (over: Partial<Connection>): Connection => ({
  id: "c", nickname: "C", baseUrl: "https://x", username: "u", password: "p", authType: "basic", kind: "fusion", ...over,
});

describe("effective status", () => {
  const connected = { kind: "connected", checkedAt: 1 } as const;
  it.each([
    ["Fusion SSO token expiring in 50 s needs login", conn({ authType: "sso", ssoToken: jwt({ exp: NOW_S + 50 }) }), "needs-login"],
    ["Fusion SSO token valid for 2 more minutes", conn({ authType: "sso", ssoToken: jwt({ exp: NOW_S + 120 }) }), "connected"],
    ["Fusion SSO token without exp counts as signed in", conn({ authType: "sso", ssoToken: jwt({ sub: "me" }) }), "connected"],
    ["Fusion SSO without a token needs login", conn({ authType: "sso", ssoToken: null }), "needs-login"],
    ["Integration Cloud SSO with any token is signed in", conn({ authType: "sso", kind: "oic", ssoToken: "cookie" }), "connected"],
    ["basic with a blank password needs credentials", conn({ password: "  " }), "needs-credentials"],
    ["basic with both filled takes the known status", conn({}), "connected"],
  ])("%s", (_name, c, kind) => {
    expect(effectiveStatus(c, connected, NOW_S * 1000).kind).toBe(kind);
  });

  it("an unchecked usable connection is unknown", () => {
    expect(effectiveStatus(conn({}), undefined, NOW_S * 1000)).toEqual({ kind: "unknown" });
  });
});
