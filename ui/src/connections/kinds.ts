// What each kind of connection is and can do; the order is the order of the
// connection groups, the wizard's cards and the export dialog.

export type ConnectionKind = "fusion" | "oic" | "atp";

export type RoleField = "mcpData" | "mcpBip" | "mcpRest" | "mcpOic" | "mcpAtp";
export type McpRole = { field: RoleField; label: string; hint: string };

export type ConnectionKindSpec = {
  kind: ConnectionKind;
  tab: string;
  label: string;
  urlLabel: string;
  supportsSso: boolean;
  opaqueSession: boolean;
  runsSql: boolean;
  hasCatalogObjects: boolean;
  hasMetadata: boolean;
  needsSchema: boolean;
  offersInsecureTls: boolean;
  description: string;
  /** Appended after the description, with a space, where the MCP roles are offered. */
  mcpNote: string | null;
  about: string[];
  urlPlaceholder: string;
  roles: McpRole[];
};

export const ALL_ROLE_FIELDS: readonly RoleField[] = ["mcpData", "mcpBip", "mcpRest", "mcpOic", "mcpAtp"];

export const CONNECTION_KINDS: readonly ConnectionKindSpec[] = [
  {
    kind: "fusion", tab: "Fusion", label: "Fusion", urlLabel: "Base URL",
    supportsSso: true, opaqueSession: false, runsSql: true, hasCatalogObjects: true,
    hasMetadata: true, needsSchema: false, offersInsecureTls: false,
    description: "Oracle Fusion instance, queried through Quorvane's Velisto BI Publisher objects in your personal catalog folder.",
    mcpNote: null,
    about: [
      "Reaches an Oracle Fusion Cloud instance. Sign in with a username and password (Basic), or with Single Sign-On: a browser sign-in whose token expires and is renewed by signing in again.",
      "Fusion has no SQL endpoint, so queries run through two technical objects in your own BI Publisher catalog folder: VelistoReport.xdo and VelistoDM.xdm, under /~you/Velisto/.",
      "Nothing is installed on its own. The objects are created only when you press Create objects, and existing objects are never overwritten or deleted.",
    ],
    urlPlaceholder: "https://abcd-dev1.fa.ocs.oraclecloud.com",
    roles: [
      { field: "mcpData", label: "Use as data MCP", hint: "Lets agents run read-only SQL through this connection." },
      { field: "mcpBip", label: "Use as BI Publisher MCP", hint: "Lets agents list, download, run, upload and delete catalog objects." },
      {
        field: "mcpRest", label: "Use as REST API MCP",
        hint: "Lets agents work with this instance's Fusion REST API: any resource — transactions, master data, setup — read-only unless you allow writes below. Also downloads official setup exports (CSV ZIP).",
      },
    ],
  },
  {
    kind: "oic", tab: "OIC", label: "Integration Cloud", urlLabel: "Instance URL",
    supportsSso: true, opaqueSession: true, runsSql: false, hasCatalogObjects: false,
    hasMetadata: false, needsSchema: false, offersInsecureTls: false,
    description: "Oracle Integration Cloud, over its own REST API. No SQL and no catalog objects.",
    mcpNote: "This connection exists to give agents integrations, lookups and instance monitoring.",
    about: [
      "Reaches Oracle Integration Cloud through its REST API. There is no SQL and there are no technical objects to install.",
      "Used only for MCP: it gives agents your integrations, lookups and instance monitoring. It is not something you run queries against from the editor.",
      "Sign in with a username and password, or with Single Sign-On.",
    ],
    urlPlaceholder: "https://myoic-abcd-fr.integration.ocp.oraclecloud.com",
    roles: [
      { field: "mcpOic", label: "Use as Integration Cloud MCP", hint: "Lets agents browse integrations, lookups and runs, and submit scheduled integrations." },
    ],
  },
  {
    kind: "atp", tab: "Autonomous DB", label: "Autonomous Database", urlLabel: "ORDS Base URL",
    supportsSso: false, opaqueSession: false, runsSql: true, hasCatalogObjects: false,
    hasMetadata: true, needsSchema: true, offersInsecureTls: true,
    description: "Oracle Autonomous Database over ORDS — a real SQL endpoint, no wallet and no Oracle client needed. Scoped to a single ORDS schema.",
    mcpNote: null,
    about: [
      "Reaches an Autonomous Database only over ORDS, its REST SQL endpoint. No wallet and no Oracle client are needed, and a direct database connection (TNS or JDBC) is not possible.",
      "Each entry covers one ORDS schema and signs in with that schema's username and password.",
      "Nothing is installed on the database.",
    ],
    urlPlaceholder: "https://abcdefg-mydb.adb.eu-frankfurt-1.oraclecloudapps.com",
    roles: [
      { field: "mcpAtp", label: "Use as Autonomous DB MCP", hint: "Lets agents run read-only SQL, search tables and describe them on this schema." },
    ],
  },
];

/** What the page knows of a kind; an absent or unknown kind reads as the first row. */
export function kindSpec(kind: string | null | undefined): ConnectionKindSpec {
  return CONNECTION_KINDS.find((k) => k.kind === kind) ?? CONNECTION_KINDS[0];
}

/** The kind's description, with its MCP note where the roles are offered. */
export function kindDescription(spec: ConnectionKindSpec): string {
  return spec.mcpNote ? `${spec.description} ${spec.mcpNote}` : spec.description;
}

/** The label of a known kind; any other kind as written (a file may name one this page does not know). */
export function kindLabel(kind: string): string {
  return CONNECTION_KINDS.find((k) => k.kind === kind)?.label ?? kind;
}
