// A join link in the address's query (outside the hash route) is read once: every way out of the
// join flow and every community switch drops its "code" and "host" from the address, so a later
// route change cannot read it back (bringing a dismissed dialog back, or undoing a switch).

const JOIN_KEYS = ["code", "host"];

/** The query text without the join link's keys ("" when nothing is left, else with its "?"). */
export function queryWithoutJoinLink(search: string): string {
  const params = new URLSearchParams(search.startsWith("?") ? search.slice(1) : search);
  for (const key of JOIN_KEYS) params.delete(key);
  const rest = params.toString();
  return rest === "" ? "" : `?${rest}`;
}

/** Replaces the history entry by the address without the join link's query keys and with `hash`. */
export function replaceAddressWithoutJoinLink(hash?: string): void {
  if (typeof window === "undefined") return;
  const { pathname, search } = window.location;
  const nextHash = hash ?? window.location.hash;
  const next = `${pathname}${queryWithoutJoinLink(search)}${nextHash}`;
  const current = `${pathname}${search}${window.location.hash}`;
  if (hash === undefined && next === current) return;
  window.history.replaceState(hash === undefined ? window.history.state : {}, "", next);
}
