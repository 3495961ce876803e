// The run record the page hands history_record.
import type { StoredParam } from "../session/types";

/** One finished run as history_record takes it. */
export type RunRecord = {
  sql: string;
  params: StoredParam[];
  connectionId: string;
  connectionName: string;
  connectionKind: string;
  durationMs: number;
  rowCount: number | null;
  error: string | null;
};
