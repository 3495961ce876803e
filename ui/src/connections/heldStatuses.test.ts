import { describe, expect, it } from "vitest";
import type { Connection } from "./auth";
import { takeBackStatuses, type HeldStatus } from "./heldStatuses";

const NOW_S = 1_700_000_000;
const NOW = NOW_S * 1000;
const jwt = (payload: object) => `h.${btoa(JSON.stringify(payload)).replace(/=+$/, "")}.s`;
const conn = (id: string, over: Partial<Connection> = {}): Connection => ({
  id, nickname: id, baseUrl: "https://x", username: "u", password: "p", authType: "basic", kind: "fusion", ...over,
});
const held = (connectionId: string, status: string): HeldStatus => ({ connectionId, status });

describe("statuses taken back from the back end", () => {
  it.each([
    // [what, connection, held text, shown, reported]
    ["a connected one stays connected, unreported", conn("a"), "connected", "connected", null],
    ["a valid SSO token keeps connected", conn("a", { authType: "sso", ssoToken: jwt({ exp: NOW_S + 3600 }) }), "connected", "connected", null],
    ["a token that expired meanwhile is no longer connected", conn("a", { authType: "sso", ssoToken: jwt({ exp: NOW_S - 5 }) }), "connected", "needs-login", "needs-login"],
    ["a password emptied meanwhile is no longer connected", conn("a", { password: "" }), "connected", "needs-credentials", "needs-credentials"],
    ["a check the old page had under way is lost with it", conn("a"), "checking", "unknown", "unknown"],
    ["an error without its class and text reads as not checked", conn("a"), "error", "unknown", "unknown"],
    ["a sign-in the server refused stays so", conn("a", { authType: "sso", ssoToken: jwt({ exp: NOW_S + 3600 }) }), "needs-login", "needs-login", null],
    ["a text the page never sends is not taken", conn("a"), "Connected", "unknown", "unknown"],
    ["nothing held and nothing to show: nothing sent", conn("a"), null, "unknown", null],
    ["nothing held, but a token to renew shows and is told", conn("a", { authType: "sso", ssoToken: null }), null, "needs-login", "needs-login"],
  ])("%s", (_what, c, text, shown, reported) => {
    const { statuses, reports } = takeBackStatuses([c], text === null ? [] : [held("a", text)], NOW);
    expect(statuses.a?.kind ?? "unknown").toBe(shown);
    expect(reports).toEqual(reported ? [["a", reported]] : []);
  });

  it("a connection that is no longer listed is reported unknown, unless it is so already", () => {
    const { statuses, reports } = takeBackStatuses([conn("b")], [held("gone", "connected"), held("old", "unknown"), held("b", "connected")], NOW);
    expect(Object.keys(statuses)).toEqual(["b"]);
    expect(reports).toEqual([["gone", "unknown"]]);
  });

  it("when the back end could not be asked, every listed connection is reported as shown", () => {
    const { statuses, reports } = takeBackStatuses([conn("a"), conn("b", { password: " " })], null, NOW);
    expect(statuses).toEqual({ b: { kind: "needs-credentials" } });
    expect(reports).toEqual([["a", "unknown"], ["b", "needs-credentials"]]);
  });
});
