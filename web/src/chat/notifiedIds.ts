// The message ids a member has already been notified of (or chose not to be), one set per own
// public key for the page's lifetime. Every community switch forgets them all.

const ANONYMOUS = "_anon";
const sets = new Map<string, Set<string>>();

/** The live set of the key ("_anon" without one), made empty on first use. */
export function notifiedIdsFor(pubkey: string | null | undefined): Set<string> {
  const key = (pubkey ?? "").trim() === "" ? ANONYMOUS : (pubkey as string).trim();
  let set = sets.get(key);
  if (!set) {
    set = new Set();
    sets.set(key, set);
  }
  return set;
}

/** Empties every set, including the ones callers still hold. */
export function clearNotifiedIds(): void {
  for (const set of sets.values()) set.clear();
  sets.clear();
}
