// Ctrl+P (Cmd+P on a Mac keyboard) anywhere in the page focuses the file
// search. It is caught on its way down, before the focused element (the code
// editor, a field) sees it; with Shift or Alt it is left alone.

type KeyLike = {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  preventDefault(): void;
  stopPropagation(): void;
};
type Field = { focus(): void; select(): void };

export function isSearchKey(e: KeyLike, mac: boolean): boolean {
  const command = mac ? e.metaKey : e.ctrlKey;
  const p = e.key.toLowerCase() === "p" || e.code === "KeyP";
  return command && p && !e.shiftKey && !e.altKey;
}

/** Handles the key when it is the search key: focuses and selects the field. Whether it did. */
export function catchSearchKey(e: KeyLike, mac: boolean, field: () => Field | null): boolean {
  if (!isSearchKey(e, mac)) return false;
  e.preventDefault();
  e.stopPropagation();
  const f = field();
  f?.focus();
  f?.select();
  return true;
}
