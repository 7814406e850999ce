import { useSyncExternalStore } from "preact/compat";

type Listener = () => void;

export interface Store<S> {
  getState(): S;
  /** Merges the given fields in one update, then tells every subscriber once. */
  setState(partial: Partial<S>): void;
  subscribe(listener: Listener): () => void;
}

export function createStore<S extends object>(
  init: (set: (partial: Partial<S>) => void, get: () => S) => S,
): Store<S> {
  const listeners = new Set<Listener>();
  let state: S;
  const get = () => state;
  const set = (partial: Partial<S>) => {
    state = { ...state, ...partial };
    for (const listener of listeners) listener();
  };
  state = init(set, get);
  return {
    getState: get,
    setState: set,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/** Re-renders the calling component whenever the selected value changes (compared with Object.is). */
export function useStore<S, T>(store: Store<S>, select: (state: S) => T): T {
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}
