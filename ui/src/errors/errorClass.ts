// Sorts a back-end error text into the class that decides what the user is
// told. The openings and substrings below are a contract with the back end's
// messages: keep them exactly as they are.

export type ErrorClass =
  | "local"
  | "needs-login"
  | "soap-denied"
  | "no-role"
  | "credentials"
  | "objects-missing"
  | "no-permission"
  | "objects-broken"
  | "unreachable"
  | "connection"
  | "query";

export type AuthType = "basic" | "sso";

export const ERROR_CLASSES: Record<ErrorClass, { title: string | null; hint: string | null }> = {
  local: { title: null, hint: null },
  "needs-login": { title: "Needs login", hint: "Log in with SSO from the connections dialog." },
  "soap-denied": {
    title: "SOAP access denied by the instance",
    hint: "The instance refuses SOAP calls that don't come through its allowed network — usually the VPN is down. Restore the VPN, then click the connection to check again.",
  },
  "no-role": {
    title: "No Integration Cloud role",
    hint: "The username and password were accepted, but the account has no role on this Integration Cloud instance — ask for one such as ServiceViewer, or ServiceDeveloper to submit integrations.",
  },
  credentials: {
    title: "Username or password rejected",
    hint: "Edit the connection and correct the username and password.",
  },
  "objects-missing": {
    title: "Velisto objects not installed",
    hint: "Edit the connection and press Create objects.",
  },
  "no-permission": {
    title: "No permission to run reports",
    hint: "The account signs in but isn't allowed to run BI Publisher reports on this instance — ask for the BI Publisher role.",
  },
  "objects-broken": {
    title: "Velisto objects damaged or replaced",
    hint: "Remove VelistoReport.xdo and VelistoDM.xdm from your Velisto catalog folder, then edit the connection and press Create objects.",
  },
  unreachable: { title: "Can't reach the server", hint: "Check the Base URL and your network connection." },
  connection: { title: "Connection failed", hint: null },
  query: { title: null, hint: null },
};

export function isConnectionProblem(cls: ErrorClass): boolean {
  return cls !== "local" && cls !== "query";
}

const SOAP = "SOAP call failed (";
const OIC = "OIC call failed (";
const ORDS = "ORDS call failed (";

/**
 * One rule of the classifier. `startsWith` tests the trimmed text as it is;
 * `contains` tests it in lower case; `status` tests an opening directly
 * followed by one of the codes and a word boundary. Any test that matches
 * makes the rule apply.
 */
type Rule = {
  cls: ErrorClass;
  /** The class for a single sign-on connection, when it differs. */
  ssoCls?: ErrorClass;
  /** The rule applies only to connections of this authentication type. */
  onlyFor?: AuthType;
  startsWith?: string[];
  contains?: string[];
  status?: { openings: string[]; codes: string[] };
};

const RULES: Rule[] = [
  { cls: "local", startsWith: ["Cannot execute an empty query", "Query too large", "Failed to build HTTP client"] },
  // A command this version does not have yet: no fault of the connection, the SQL or the report objects.
  { cls: "local", startsWith: ["Not available yet"] },
  { cls: "needs-login", contains: ["hasn't logged in yet", "token expired", "token has expired"] },
  { cls: "soap-denied", contains: ["access soap", "accessdeniedexception"] },
  { cls: "no-role", onlyFor: "basic", status: { openings: [OIC], codes: ["403"] } },
  {
    cls: "credentials",
    ssoCls: "needs-login",
    status: { openings: [SOAP, OIC, ORDS], codes: ["401", "403"] },
    contains: [
      "invalid username",
      "unauthorized",
      "not authorized",
      "access denied",
      "authentication failed",
      "invalid credentials",
    ],
  },
  { cls: "objects-missing", contains: ["report definition not found", "data model definition not found"] },
  { cls: "no-permission", contains: ["does not have permission to run the report"] },
  { cls: "objects-broken", contains: ["not in the velisto format"] },
  {
    cls: "unreachable",
    startsWith: ["Request failed:", "Server redirected", "Failed to read response body"],
    status: { openings: [SOAP, OIC, ORDS], codes: ["404", "502", "503", "504"] },
  },
  {
    cls: "connection",
    startsWith: [
      SOAP,
      "ORDS ran, but the database refused",
      OIC,
      ORDS,
      "OIC answered with something that isn't JSON",
      "This SSO connection needs the instance URL",
      "This is not an Integration Cloud connection",
      "This is not an Autonomous Database connection",
      "No active connection",
      "Active connection no longer exists",
    ],
  },
];

function startsWithStatus(text: string, openings: string[], codes: string[]): boolean {
  return openings.some((opening) => {
    if (!text.startsWith(opening)) return false;
    const rest = text.slice(opening.length);
    return codes.some((code) => rest.startsWith(code) && !/^\w/.test(rest.slice(code.length)));
  });
}

function matches(rule: Rule, text: string, lower: string): boolean {
  return (
    (rule.startsWith?.some((s) => text.startsWith(s)) ?? false) ||
    (rule.contains?.some((s) => lower.includes(s)) ?? false) ||
    (rule.status ? startsWithStatus(text, rule.status.openings, rule.status.codes) : false)
  );
}

/** The class of an error text; the first rule that matches decides. */
export function classify(errorText: string, authType: AuthType | string = "basic"): ErrorClass {
  const text = errorText.trim();
  const lower = text.toLowerCase();
  for (const rule of RULES) {
    if (rule.onlyFor && rule.onlyFor !== authType) continue;
    if (!matches(rule, text, lower)) continue;
    return authType === "sso" && rule.ssoCls ? rule.ssoCls : rule.cls;
  }
  return "query";
}
