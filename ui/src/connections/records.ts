// The connection records the page sends and receives: what create and update
// take, and what installing the report objects answers.

/** What create_connection and update_connection take. */
export type ConnectionInput = {
  nickname: string;
  baseUrl: string;
  username: string;
  password: string;
  authType: "basic" | "sso";
  mcpData: boolean;
  mcpBip: boolean;
  mcpRest: boolean;
  restWrites: { post: boolean; patch: boolean; put: boolean; delete: boolean };
  mcpOic: boolean;
  mcpAtp: boolean;
  atpSchema: string;
  allowInvalidCerts: boolean;
  kind: "fusion" | "oic" | "atp";
};

export type InstallResult = {
  folder: string;
  dm: { existed: boolean; created: boolean };
  report: { existed: boolean; created: boolean };
};
