// Module-level stores: one value, a version counter and a set of listeners, read by views through a
// subscription hook. Page state that outlives a component lives in one of these.
import { useSyncExternalStore } from "react";

export type Listener = () => void;

export interface Store<T> {
  /** The current value; the loader runs on the first read (and on the first read after `reset`). */
  get(): T;
  /** Replaces the value, advances the version and calls every listener. */
  set(value: T): void;
  /** `set` of the value computed from the current one; returns the new value. */
  update(change: (current: T) => T): T;
  /**
   * Advances the version and calls every listener without touching the value: for stores whose
   * truth lives elsewhere (local storage) or whose value was changed in place.
   */
  notify(): void;
  /** Adds a listener (once, however often it is added); returns its removal. */
  subscribe(listener: Listener): () => void;
  /** Grows by one on every `set` and `notify`. */
  version(): number;
  /** Forgets the value: the next read loads it again. Listeners stay; nobody is called. */
  reset(): void;
}

const UNLOADED: unique symbol = Symbol("unloaded");

export function createStore<T>(load: () => T): Store<T> {
  let value: T | typeof UNLOADED = UNLOADED;
  let version = 0;
  const listeners = new Set<Listener>();

  function notify(): void {
    version += 1;
    // A copy, so a listener that subscribes or unsubscribes while being called changes nothing
    // for this round; one that throws does not keep the others from hearing of the change.
    let failure: { error: unknown } | undefined;
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch (error) {
        failure ??= { error };
      }
    }
    if (failure) throw failure.error;
  }

  function get(): T {
    if (value === UNLOADED) value = load();
    return value;
  }

  function set(next: T): void {
    value = next;
    notify();
  }

  return {
    get,
    set,
    update(change) {
      const next = change(get());
      set(next);
      return next;
    },
    notify,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    version: () => version,
    reset() {
      value = UNLOADED;
    },
  };
}

/** The store's value; the view renders again after every `set` or `notify`. */
export function useStore<T>(store: Store<T>): T {
  useSyncExternalStore(store.subscribe, store.version, store.version);
  return store.get();
}

/**
 * A derived snapshot of a store (compared with Object.is): the view renders again only when the
 * snapshot changes, whatever the version did.
 */
export function useStoreSnapshot<S>(store: Pick<Store<unknown>, "subscribe">, snapshot: () => S): S {
  return useSyncExternalStore(store.subscribe, snapshot, snapshot);
}
