// The columns of catalog tables as completion asked for them, per connection
// and upper-case table name: one metadata_columns call per pair, shared by
// every request while it is pending; a failed call is forgotten, so the next
// request asks again.
import { invoke, type ColumnInfo } from "../bridge";

export const COLUMNS_WARNING = "[completion] columns for";

const cache = new Map<string, Promise<ColumnInfo[]>>();
const keyOf = (connectionId: string, table: string) => `${connectionId}\u0000${table}`;

/** The columns of a table; an empty list when the call fails. */
export function columnsOf(connectionId: string, table: string): Promise<ColumnInfo[]> {
  const upper = table.toUpperCase();
  const key = keyOf(connectionId, upper);
  let entry = cache.get(key);
  if (!entry) {
    const call = invoke("metadata_columns", { connectionId, table: upper });
    entry = call;
    cache.set(key, call);
    call.catch((e) => {
      // The entry may have been dropped and asked for again meanwhile.
      if (cache.get(key) === call) cache.delete(key);
      console.warn(`${COLUMNS_WARNING} ${upper}:`, e);
    });
  }
  return entry.catch(() => []);
}

/** Forgets a connection's columns (its catalog was loaded again). */
export function dropColumns(connectionId: string): void {
  const prefix = keyOf(connectionId, "");
  for (const key of [...cache.keys()]) if (key.startsWith(prefix)) cache.delete(key);
}
