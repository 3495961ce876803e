import { describe, expect, it } from "vitest";
import {
  runBlockedReason,
  statusAfterProbe,
  statusAfterQuery,
  statusLabel,
  statusText,
  type ConnectionStatus,
  type Outcome,
} from "./status";

const NOW = 1_700_000_000_000;
const fail = (error: string): Outcome => ({ ok: false, error });

describe("status after a run and after a check", () => {
  const cases: { outcome: Outcome; auth: string; query: ConnectionStatus | null; probe: ConnectionStatus }[] = [
    {
      outcome: { ok: true },
      auth: "basic",
      query: { kind: "connected", checkedAt: NOW },
      probe: { kind: "connected", checkedAt: NOW },
    },
    {
      // The connection worked and the SQL did not; a check's SQL is ours, so its objects are broken.
      outcome: fail("ORA-00942: table or view does not exist"),
      auth: "basic",
      query: { kind: "connected", checkedAt: NOW },
      probe: { kind: "error", reason: "objects-broken", message: "ORA-00942: table or view does not exist" },
    },
    {
      outcome: fail("Query too large"),
      auth: "basic",
      query: null,
      probe: { kind: "error", reason: "connection", message: "Query too large" },
    },
    {
      // A check this version cannot make yet says nothing about the report objects.
      outcome: fail("Not available yet in this version: check_oic_connection"),
      auth: "basic",
      query: null,
      probe: { kind: "error", reason: "connection", message: "Not available yet in this version: check_oic_connection" },
    },
    {
      outcome: fail("ORDS call failed (401): "),
      auth: "sso",
      query: { kind: "needs-login" },
      probe: { kind: "needs-login" },
    },
    {
      outcome: fail("Report definition not found"),
      auth: "basic",
      query: { kind: "error", reason: "objects-missing", message: "Report definition not found" },
      probe: { kind: "error", reason: "objects-missing", message: "Report definition not found" },
    },
  ];

  it.each(cases)("$outcome for $auth", ({ outcome, auth, query, probe }) => {
    expect(statusAfterQuery(outcome, NOW, auth)).toEqual(query);
    expect(statusAfterProbe(outcome, NOW, auth)).toEqual(probe);
  });
});

describe("status label and text", () => {
  const cases: [ConnectionStatus, string, string][] = [
    [{ kind: "unknown" }, "Not checked", "Not checked — Rest the cursor on the connection, or click it, to check it."],
    [{ kind: "checking" }, "Checking…", "Checking…"],
    [{ kind: "connected", checkedAt: NOW }, "Connected", "Connected"],
    [{ kind: "needs-login" }, "Needs login", "Needs login — Log in with SSO from the connections dialog."],
    [
      { kind: "needs-credentials" },
      "Needs credentials",
      "Needs credentials — Edit the connection and enter your username and password.",
    ],
    [
      { kind: "error", reason: "unreachable", message: "Request failed: x" },
      "Can't reach the server",
      "Can't reach the server — Check the Base URL and your network connection.",
    ],
    [{ kind: "error", reason: "connection", message: "x" }, "Connection failed", "Connection failed"],
  ];

  it.each(cases)("%j", (status, label, text) => {
    expect(statusLabel(status)).toBe(label);
    expect(statusText(status)).toBe(text);
  });
});

describe("runBlockedReason", () => {
  const cases: [string, Parameters<typeof runBlockedReason>[0], ConnectionStatus, string | null][] = [
    ["no active connection", null, { kind: "connected", checkedAt: NOW }, "No connection selected"],
    [
      "a kind that runs no SQL, even when connected",
      { nickname: "Ops", kind: "oic" },
      { kind: "connected", checkedAt: NOW },
      "Ops: Integration Cloud connections don't run SQL",
    ],
    ["connected", { nickname: "Pod", kind: "fusion" }, { kind: "connected", checkedAt: NOW }, null],
    ["an absent kind reads as Fusion", { nickname: "Pod" }, { kind: "connected", checkedAt: NOW }, null],
    [
      "unchecked",
      { nickname: "Pod", kind: "fusion" },
      { kind: "unknown" },
      "Pod: Not checked — Rest the cursor on the connection, or click it, to check it.",
    ],
    [
      "failed check",
      { nickname: "DB", kind: "atp" },
      { kind: "error", reason: "credentials", message: "ORDS call failed (401): " },
      "DB: Username or password rejected — Edit the connection and correct the username and password.",
    ],
  ];

  it.each(cases)("%s", (_name, active, status, reason) => {
    expect(runBlockedReason(active, status)).toBe(reason);
  });
});
