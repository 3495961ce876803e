// The bind parameters a tab keeps for its text: one per distinct name, in order
// of first occurrence, each keeping the value it had.
import type { BindParam, StoredParam } from "../session/types";
import { scanBindNames } from "./bindScanner";

let made = 0;

/** A page-local id for a parameter the page makes; the counter lives as long as the page. */
export function newParamId(): string {
  made += 1;
  return `param-${Date.now()}-${made}`;
}

/**
 * The parameters of `text`: the existing one of each name (first wins), else a
 * new empty one. Returns `existing` itself when nothing changed, so an edit
 * that touches no name leaves the list as it was.
 */
export function paramsForText(text: string, existing: BindParam[], newId: () => string = newParamId): BindParam[] {
  return paramsForNames(scanBindNames(text), existing, newId);
}

/** The parameters for bind names already found (distinct, in order of first occurrence); see paramsForText. */
export function paramsForNames(names: string[], existing: BindParam[], newId: () => string = newParamId): BindParam[] {
  const byName = new Map<string, BindParam>();
  for (const p of existing) if (!byName.has(p.name)) byName.set(p.name, p);
  const next = names.map(
    (name) => byName.get(name) ?? { id: newId(), name, value: "", paramType: "STRING", format: null },
  );
  const same = next.length === existing.length && next.every((p, i) => p === existing[i]);
  return same ? existing : next;
}

/** Stored parameters under ids "<prefix>-<index>", rebuilt against the text they belong to. */
export function restoreParams(text: string, stored: StoredParam[], prefix: string): BindParam[] {
  const kept = stored.map((p, i) => ({ ...p, id: `${prefix}-${i}` }));
  return paramsForText(text, kept);
}

export function storedParams(params: BindParam[]): StoredParam[] {
  return params.map(({ name, value, paramType, format }) => ({ name, value, paramType, format }));
}

/** The parameters to send with a statement: those the scanner finds in it, in the tab's order. */
export function paramsFor(sql: string, params: BindParam[]): BindParam[] {
  const used = new Set(scanBindNames(sql));
  return params.filter((p) => used.has(p.name));
}
