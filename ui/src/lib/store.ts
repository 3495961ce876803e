// A minimal observable value for page-wide state that lives outside React
// (the session saver and the close flow read it without rendering).
import { useSyncExternalStore } from "react";

export type Store<T> = {
  get(): T;
  set(next: T | ((prev: T) => T)): void;
  subscribe(listener: (next: T, prev: T) => void): () => void;
};

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<(next: T, prev: T) => void>();
  return {
    get: () => value,
    set(next) {
      const prev = value;
      value = typeof next === "function" ? (next as (p: T) => T)(prev) : next;
      if (value === prev) return;
      for (const l of [...listeners]) l(value, prev);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useStore<T>(store: Store<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
