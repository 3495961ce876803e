// The one file search field of the page, for the search key: it focuses the
// field, opening the Explorer section first when another one is shown.
import { layoutActions, layoutStore } from "../layout/layoutStore";
import { openSectionOf } from "../layout/shellLayout";
import { isMacKeyboard } from "../lib/keyboard";
import { catchSearchKey } from "./searchKey";

let field: HTMLInputElement | null = null;
let focusWhenShown = false;

/** The field registers itself as it mounts and unmounts (a ref callback). */
export function searchFieldRef(el: HTMLInputElement | null): void {
  field = el;
  if (el && focusWhenShown) {
    focusWhenShown = false;
    el.focus();
    el.select();
  }
}

function fieldOrOpenSection(): HTMLInputElement | null {
  if (field) return field;
  if (openSectionOf(layoutStore.get().layout) !== "explorer") {
    focusWhenShown = true;
    layoutActions.toggleSection("explorer");
  }
  return null;
}

/** Listens for the search key on its way down the page; returns the function that stops. */
export function installSearchKey(mac: boolean = isMacKeyboard()): () => void {
  const onKey = (e: KeyboardEvent) => void catchSearchKey(e, mac, fieldOrOpenSection);
  window.addEventListener("keydown", onKey, { capture: true });
  return () => window.removeEventListener("keydown", onKey, { capture: true });
}
