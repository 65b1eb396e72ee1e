// The key that wraps the browser-only identity's secret at rest: AES-GCM, generated in the page,
// not extractable, kept in IndexedDB (which stores the key object itself, never its bytes).

const DB_NAME = "platform-identity";
const STORE = "wrapping-keys";
const KEY_ID = "browser-identity";

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("IndexedDB request failed"));
  });
}

function openDatabase(): Promise<IDBDatabase> {
  if (typeof indexedDB === "undefined") return Promise.reject(new Error("IndexedDB is not available"));
  const req = indexedDB.open(DB_NAME, 1);
  req.onupgradeneeded = () => {
    if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
  };
  return request(req);
}

function isAesKey(value: unknown): value is CryptoKey {
  return typeof CryptoKey !== "undefined" && value instanceof CryptoKey && value.algorithm.name === "AES-GCM";
}

/** The stored wrapping key, or null when none has been made yet. */
export async function loadWrappingKey(): Promise<CryptoKey | null> {
  const db = await openDatabase();
  try {
    const value = await request(db.transaction(STORE, "readonly").objectStore(STORE).get(KEY_ID));
    return isAesKey(value) ? value : null;
  } finally {
    db.close();
  }
}

/** The stored wrapping key, made and stored first when there is none. */
export async function wrappingKey(): Promise<CryptoKey> {
  const existing = await loadWrappingKey();
  if (existing) return existing;
  const fresh = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
  const db = await openDatabase();
  try {
    // Another tab may have stored one meanwhile: keep whichever was stored first.
    const store = db.transaction(STORE, "readwrite").objectStore(STORE);
    const raced = await request(store.get(KEY_ID));
    if (isAesKey(raced)) return raced;
    await request(store.put(fresh, KEY_ID));
    return fresh;
  } finally {
    db.close();
  }
}
