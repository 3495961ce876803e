// A minimal observable value for page-wide state that lives outside React
// (the session saver and the close flow read it without rendering).
import { useSyncExternalStore } from "react";

export type Store<T> = {
  get(): T;
  /**
   * A quiet change tells nobody (nothing is drawn for it) until a later change
   * or `notify`; listeners then see it as part of that one.
   */
  set(next: T | ((prev: T) => T), options?: { quiet?: boolean }): void;
  /** Tells the listeners of the quiet changes not told yet. */
  notify(): void;
  subscribe(listener: (next: T, prev: T) => void): () => void;
};

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  let told = initial;
  const listeners = new Set<(next: T, prev: T) => void>();
  const notify = () => {
    if (value === told) return;
    const prev = told;
    told = value;
    for (const l of [...listeners]) l(value, prev);
  };
  return {
    get: () => value,
    set(next, options) {
      value = typeof next === "function" ? (next as (p: T) => T)(value) : next;
      if (!options?.quiet) notify();
    },
    notify,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useStore<T>(store: Store<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
