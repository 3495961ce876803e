// The stored formatter and editor settings, their defaults, and how a stored
// record is laid over the defaults field by field.

export type FormatterSettings = {
  keywordCase: "upper" | "lower" | "preserve";
  indent: 2 | 4;
  indentStyle: "standard" | "tabularLeft" | "tabularRight";
  logicalOperatorNewline: "before" | "after";
  linesBetweenQueries: 1 | 2;
  expressionWidth: number;
};

export type EditorSettings = { autoAlias: boolean };

export const DEFAULT_FORMATTER: FormatterSettings = {
  keywordCase: "upper",
  indent: 4,
  indentStyle: "standard",
  logicalOperatorNewline: "before",
  linesBetweenQueries: 2,
  expressionWidth: 50,
};

export const DEFAULT_EDITOR: EditorSettings = { autoAlias: true };

/** Each field of `stored` that has the default's type replaces the default. */
export function overDefaults<T extends Record<string, unknown>>(defaults: T, stored: unknown): T {
  if (stored === null || typeof stored !== "object") return defaults;
  const out: Record<string, unknown> = { ...defaults };
  for (const key of Object.keys(defaults)) {
    const value = (stored as Record<string, unknown>)[key];
    if (value !== undefined && value !== null && typeof value === typeof defaults[key]) out[key] = value;
  }
  return out as T;
}
