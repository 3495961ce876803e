import { describe, expect, it } from "vitest";
import { classify, type ErrorClass } from "./errorClass";

describe("classify", () => {
  // [error text, authType, expected class, the fault the row guards against]
  const cases: [string, string | undefined, ErrorClass, string][] = [
    ["Cannot execute an empty query.", "basic", "local", "page's own empty-query text"],
    ["  \n Query too large for the report parameters", "basic", "local", "openings are tested on the trimmed text"],
    ["query too large", "basic", "query", "openings are case-sensitive"],
    ["Failed to build HTTP client: tls", "sso", "local", "local wins over everything"],
    ["Not available yet in this version: check_oic_connection", "basic", "local", "a command not built yet is no SQL error"],
    ["This connection uses SSO but hasn't logged in yet — click Login in Connections.", "sso", "needs-login", "Fusion sign-in text"],
    ["Token has EXPIRED. unauthorized", "basic", "needs-login", "substrings in any case; needs-login before credentials"],
    ["SOAP call failed (500). Response:\noracle.xdo.AccessDeniedException", "basic", "soap-denied", "fault class name"],
    ["User may not access SOAP from here", "basic", "soap-denied", "access soap"],
    ["OIC call failed (403): Forbidden", "basic", "no-role", "Integration Cloud 403 with a password"],
    ["OIC call failed (403): Forbidden", "sso", "needs-login", "the same 403 for a sign-on connection"],
    ["OIC call failed (403): Forbidden", undefined, "no-role", "authType defaults to basic"],
    ["ORDS call failed (401): ", "basic", "credentials", "status rule"],
    ["SOAP call failed (403). Response:\n", "sso", "needs-login", "credentials turn into needs-login for sso"],
    ["ORDS call failed (4031): odd", "basic", "connection", "no word boundary after 403"],
    ["SOAP call failed (500). Response:\n<html>Unauthorized</html>", "basic", "credentials", "substring rule beats the 500"],
    ["Request failed: 401 Unauthorized", "basic", "credentials", "credentials are tried before unreachable"],
    ["Invalid Username or password", "basic", "credentials", "substring in mixed case"],
    ["Report definition not found: /~me/Velisto/VelistoReport.xdo", "basic", "objects-missing", "missing report"],
    ["Data model definition not found", "basic", "objects-missing", "missing data model"],
    ["User does not have permission to run the report", "basic", "no-permission", "no BI Publisher role"],
    ["Report answered, but not in the Velisto format", "basic", "objects-broken", "replaced objects"],
    ["Request failed: connection refused", "basic", "unreachable", "network failure"],
    ["Server redirected (302 Found) instead of answering — location: None", "basic", "unreachable", "redirect"],
    ["Failed to read response body: eof", "basic", "unreachable", "body read"],
    ["ORDS call failed (503): down", "basic", "unreachable", "service down"],
    ["OIC call failed (404): ", "basic", "unreachable", "wrong host"],
    ["ORDS call failed (5030): x", "basic", "connection", "four-digit status"],
    ["SOAP call failed (500). Response:\nboom", "basic", "connection", "other SOAP failure"],
    ["ORDS ran, but the database refused the statement — ORA-01031", "basic", "connection", "refused check"],
    ["OIC answered with something that isn't JSON", "basic", "connection", "not JSON"],
    ["This SSO connection needs the instance URL, not the design host", "sso", "connection", "design host"],
    ["This is not an Integration Cloud connection.", "basic", "connection", "wrong kind (OIC)"],
    ["This is not an Autonomous Database connection.", "basic", "connection", "wrong kind (ATP)"],
    ["No active connection — set one up in Connections.", "basic", "connection", "nothing active"],
    ["Active connection no longer exists — pick another in Connections.", "basic", "connection", "stale active id"],
    ["ORA-00942: table or view does not exist", "basic", "query", "an SQL error"],
    ["", "basic", "query", "empty text"],
  ];

  it.each(cases)("%j (%s) is %s", (text, auth, expected) => {
    expect(classify(text, auth)).toBe(expected);
  });
});
