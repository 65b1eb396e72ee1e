// Reading and writing the window's local and session storage without ever failing: a store that
// is missing or refused, or an exception from it, reads as nothing and skips the write.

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
  try {
    return storageOf(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores the text; whether it was written. */
export function writeStoredText(kind: WebStorageKind, key: string, value: string): boolean {
  const store = storageOf(kind);
  if (!store) return false;
  try {
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}
