// The last directory roster of every member in every community, for the page's lifetime: a shell
// that opens a community it has seen before shows its people before the directory answers.
import type { RosterMember } from "../memberLabels";
import { tenantHostKey } from "./keys";

// Insertion order matters: a key keeps its first position when it is written again.
const rosters = new Map<string, RosterMember[]>();

const copyRows = <T extends RosterMember>(rows: readonly T[]): T[] => rows.map((row) => ({ ...row }));

/** Keeps a copy of the rows under the session key; a missing key stores nothing. */
export function storeRosterRows(sessionKey: string | null | undefined, rows: readonly RosterMember[]): void {
  if (sessionKey === null || sessionKey === undefined || sessionKey === "") return;
  rosters.set(sessionKey, copyRows(rows));
}

/** A copy of the rows of the session key, or null. */
export function getCachedRoster(sessionKey: string | null | undefined): RosterMember[] | null {
  if (sessionKey === null || sessionKey === undefined || sessionKey === "") return null;
  const rows = rosters.get(sessionKey);
  return rows ? copyRows(rows) : null;
}

/**
 * A copy of the rows of the session key that comes last in insertion order among those of the
 * URL's host (any member), or null.
 */
export function getCachedRosterForHost(tenantUrl: string | null | undefined): RosterMember[] | null {
  const host = tenantHostKey(tenantUrl);
  if (host === null) return null;
  const suffix = `::${host}`;
  let found: RosterMember[] | null = null;
  for (const [key, rows] of rosters) if (key.endsWith(suffix)) found = rows;
  return found ? copyRows(found) : null;
}
