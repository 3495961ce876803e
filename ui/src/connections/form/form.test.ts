import { describe, expect, it } from "vitest";
import { exportFileName, importedToast, previewLine, type ConnectionImportRow } from "../transfer/transferTexts";
import { EMPTY_FORM, validationError, withKind } from "./form";
import { tokenState } from "./tokenState";

const jwt = (exp: number) => `h.${btoa(JSON.stringify({ exp })).replace(/=+$/, "")}.s`;

describe("the connection form", () => {
  it("a Fusion SSO form switched to Autonomous Database signs in with basic and loses the Fusion roles", () => {
    const f = withKind({ ...EMPTY_FORM, authType: "sso", mcpBip: true, mcpRest: true, restWrites: { post: true, patch: false, put: false, delete: false } }, "atp");
    expect(f).toMatchObject({ kind: "atp", authType: "basic", mcpBip: false, mcpRest: false, restWrites: { post: false } });
  });

  it.each([
    [{ nickname: "" }, "Nickname and Base URL are required."],
    [{ kind: "atp" as const, atpSchema: " " }, "Schema is required — it is part of the ORDS endpoint path."],
    [{ password: "" }, "Username and Password are required for Username/Password auth."],
    [{ password: "", authType: "sso" as const }, null],
  ])("validation of %o", (patch, text) => {
    expect(validationError({ ...EMPTY_FORM, nickname: "N", baseUrl: "https://x", username: "u", password: "p", atpSchema: "S", ...patch })).toBe(text);
  });

  it("token expiry: hour and minute today, day and month first otherwise; an OIC cookie never expires", () => {
    const now = new Date(2024, 4, 10, 9, 0).getTime();
    expect(tokenState({ kind: "fusion", ssoToken: jwt(new Date(2024, 4, 10, 17, 5).getTime() / 1000) }, now)).toMatchObject({ expiry: "17:05" });
    expect(tokenState({ kind: "fusion", ssoToken: jwt(new Date(2024, 4, 11, 8, 30).getTime() / 1000) }, now)).toMatchObject({ expiry: "11 May 08:30" });
    expect(tokenState({ kind: "fusion", ssoToken: jwt(now / 1000 + 50) }, now)).toEqual({ kind: "expired" });
    expect(tokenState({ kind: "oic", ssoToken: "cookie" }, now)).toEqual({ kind: "valid", expiry: null, opaque: true });
  });
});

describe("import and export texts", () => {
  const row = (outcome: ConnectionImportRow["outcome"]): ConnectionImportRow => ({ nickname: "n", finalNickname: "n", kind: "fusion", baseUrl: "u", authType: "basic", outcome, reason: null });
  it.each([
    [["duplicate", "duplicate"], "Nothing to add."],
    [["new", "renamed", "duplicate", "invalid"], "2 will be added, 1 already there, 1 unusable."],
  ] as const)("preview line of %o", (outcomes, text) => expect(previewLine(outcomes.map(row))).toBe(text));

  it("one connection is named in the singular; the export name uses the local date", () => {
    expect(importedToast({ added: 1, renamed: 0, skipped: 2, invalid: 0 })).toEqual({ title: "Imported 1 connection", description: "2 already there" });
    expect(importedToast({ added: 2, renamed: 0, skipped: 0, invalid: 0 }).title).toBe("Imported 2 connections");
    expect(exportFileName(new Date(2025, 0, 2, 0, 1))).toBe("velisto-connections-2025-01-02.json");
  });
});
