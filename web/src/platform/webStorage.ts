// Reading and writing the window's local and session storage. A store that is missing or refused,
// or an exception from it, reads as nothing; a write either skips quietly (`writeStoredText`) or,
// where the caller must know that nothing was kept, passes the store's error on (`storeText`).
import { parseJson } from "./jsonValue";

export type WebStorageKind = "local" | "session";

function storageOf(kind: WebStorageKind): Storage | undefined {
  try {
    if (typeof window === "undefined") return undefined;
    return kind === "local" ? window.localStorage : window.sessionStorage;
  } catch {
    return undefined;
  }
}

/** The stored text, or null when there is none or the store cannot be read. */
export function readStoredText(kind: WebStorageKind, key: string): string | null {
  return readStoredTextIfReadable(kind, key) ?? null;
}

/**
 * The stored text, null when there is none, undefined when there is no store or it cannot be read:
 * for the callers that write only into an empty key and must not take a refused read for one.
 */
export function readStoredTextIfReadable(kind: WebStorageKind, key: string): string | null | undefined {
  try {
    const store = storageOf(kind);
    return store ? store.getItem(key) : undefined;
  } catch {
    return undefined;
  }
}

/** The stored text as JSON; undefined when there is none, it does not parse or cannot be read. */
export function readStoredJson(kind: WebStorageKind, key: string): unknown {
  return parseJson(readStoredText(kind, key));
}

/** Stores the text; whether it was written. */
export function writeStoredText(kind: WebStorageKind, key: string, value: string): boolean {
  try {
    return storeText(kind, key, value);
  } catch {
    return false;
  }
}

/**
 * Stores the text; false when there is no store. A store that refuses the write (full, denied)
 * throws its error, so the caller can say the value was not kept.
 */
export function storeText(kind: WebStorageKind, key: string, value: string): boolean {
  const store = storageOf(kind);
  if (!store) return false;
  store.setItem(key, value);
  return true;
}

/** Removes the key; a missing or refusing store is left as it is. */
export function removeStoredText(kind: WebStorageKind, key: string): void {
  try {
    storageOf(kind)?.removeItem(key);
  } catch {
    // Nothing could be read from such a store either.
  }
}
