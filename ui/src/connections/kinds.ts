// What each kind of connection is and can do; the order is the order of the
// connection groups, the wizard's cards and the export dialog.

export type ConnectionKind = "fusion" | "oic" | "atp";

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
};

export const CONNECTION_KINDS: readonly ConnectionKindSpec[] = [
  {
    kind: "fusion", tab: "Fusion", label: "Fusion", urlLabel: "Base URL",
    supportsSso: true, opaqueSession: false, runsSql: true, hasCatalogObjects: true,
    hasMetadata: true, needsSchema: false, offersInsecureTls: false,
  },
  {
    kind: "oic", tab: "OIC", label: "Integration Cloud", urlLabel: "Instance URL",
    supportsSso: true, opaqueSession: true, runsSql: false, hasCatalogObjects: false,
    hasMetadata: false, needsSchema: false, offersInsecureTls: false,
  },
  {
    kind: "atp", tab: "Autonomous DB", label: "Autonomous Database", urlLabel: "ORDS Base URL",
    supportsSso: false, opaqueSession: false, runsSql: true, hasCatalogObjects: false,
    hasMetadata: true, needsSchema: true, offersInsecureTls: true,
  },
];

/** The spec of a kind; an absent or unknown kind reads as the first row. */
export function kindSpec(kind: string | null | undefined): ConnectionKindSpec {
  return CONNECTION_KINDS.find((k) => k.kind === kind) ?? CONNECTION_KINDS[0];
}
