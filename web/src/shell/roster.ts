// The community roster as the settings panels and the shell read it: e-mail mailboxes and their
// plus-aliases, the teammates' labels, and which rows a roster query shows.
import { isRemoteTenant } from "../platform/serviceConfig";
import { getCachedRoster, getCachedRosterForHost } from "../chat/community/rosterCache";
import { DEFAULT_MEMBER_LABEL, isMachineIdentifier, presentableEmail, trimmedText, type RosterMember } from "../chat/memberLabels";

export const ROSTER_STALE_MS = 30_000;

export const rosterQueryKey = (pubkey: string | null | undefined, tenantUrl: string) =>
  ["directory-roster", pubkey ?? null, tenantUrl] as const;

export const INVITE_ROLE_OPTIONS: readonly { value: string; label: string }[] = Object.freeze([
  { value: "admin", label: "Admin" },
  { value: "builder", label: "Builder" },
  { value: "sales", label: "Sales" },
  { value: "support", label: "Support" },
]);

export const DEFAULT_INVITE_ROLE = "builder";

export interface EmailAddress {
  local: string;
  domain: string;
  /** The local part holds a "+". */
  plus: boolean;
  /** The local part up to its first "+". */
  baseLocal: string;
}

/** The address trimmed, lower-cased and split at its last "@"; null when it is no address. */
export function parseEmailAddress(value: unknown): EmailAddress | null {
  const text = trimmedText(value).toLowerCase();
  const at = text.lastIndexOf("@");
  if (at <= 0 || at === text.length - 1) return null;
  const local = text.slice(0, at);
  const domain = text.slice(at + 1);
  const plusAt = local.indexOf("+");
  const baseLocal = plusAt < 0 ? local : local.slice(0, plusAt);
  if (baseLocal === "" || domain === "") return null;
  return { local, domain, plus: plusAt >= 0, baseLocal };
}

function parsed(value: unknown): EmailAddress | null {
  return typeof value === "string" || value === null || value === undefined ? parseEmailAddress(value) : null;
}

/** `a` is a plus-address of the plain address `b`. */
export function isPlusAliasOf(a: unknown, b: unknown): boolean {
  const x = parsed(a);
  const y = parsed(b);
  return x !== null && y !== null && x.plus && !y.plus && x.domain === y.domain && x.baseLocal === y.baseLocal;
}

/** Both addresses reach one mailbox: the same address, or one a plus-address of the other. */
export function isSameMailbox(a: unknown, b: unknown): boolean {
  if (isPlusAliasOf(a, b) || isPlusAliasOf(b, a)) return true;
  const x = parsed(a);
  const y = parsed(b);
  return x !== null && y !== null && x.domain === y.domain && x.baseLocal === y.baseLocal && x.local === y.local;
}

const keyOf = (row: RosterMember) => trimmedText(row.pubkey).toLowerCase();
const mailboxOf = (address: EmailAddress) => `${address.baseLocal}@${address.domain}`;

/**
 * Drops every plus-address row when a row of another key holds the plain address of the same
 * mailbox; the other rows stay, in order.
 */
export function dedupeRosterByEmail<T extends RosterMember>(rows: readonly T[]): T[] {
  const addresses = rows.map((row) => parseEmailAddress(row.email));
  // The first key holding each plain mailbox, or null once two keys hold it: a plus row is dropped
  // when a holder other than its own key exists, so one pass over the rows answers every row.
  const plainHolder = new Map<string, string | null>();
  rows.forEach((row, i) => {
    const address = addresses[i];
    if (!address || address.plus) return;
    const mailbox = mailboxOf(address);
    const key = keyOf(row);
    const holder = plainHolder.get(mailbox);
    if (holder === undefined) plainHolder.set(mailbox, key);
    else if (holder !== null && holder !== key) plainHolder.set(mailbox, null);
  });
  return rows.filter((row, i) => {
    const address = addresses[i];
    if (!address || !address.plus) return true;
    const holder = plainHolder.get(mailboxOf(address));
    return holder === undefined || holder === keyOf(row);
  });
}

/** The rows of other keys whose address is a plus-address of the plain address of `pubkey`'s row. */
export function plusAliasesOf<T extends RosterMember>(rows: readonly T[], pubkey: string | null | undefined): T[] {
  const own = trimmedText(pubkey).toLowerCase();
  if (own === "") return [];
  const ownRow = rows.find((row) => keyOf(row) === own);
  const ownAddress = ownRow ? parseEmailAddress(ownRow.email) : null;
  if (!ownAddress || ownAddress.plus) return [];
  return rows.filter((row) => keyOf(row) !== own && isPlusAliasOf(row.email, ownRow?.email));
}

function readableName(member: RosterMember): string | undefined {
  const name = trimmedText(member.displayName);
  return name === "" || isMachineIdentifier(name) ? undefined : name;
}

/** The display name, else a usable e-mail address, else "Member". */
export function memberLabel(member: RosterMember): string {
  return readableName(member) ?? presentableEmail(member.email) ?? DEFAULT_MEMBER_LABEL;
}

// How many rows of a list carry each trimmed display name, counted once per list: a panel labels
// every row of the same (never mutated) query answer.
const nameCounts = new WeakMap<readonly RosterMember[], Map<string, number>>();

function displayNameCounts(rows: readonly RosterMember[]): Map<string, number> {
  let counts = nameCounts.get(rows);
  if (!counts) {
    counts = new Map();
    for (const row of rows) {
      const name = trimmedText(row.displayName);
      counts.set(name, (counts.get(name) ?? 0) + 1);
    }
    nameCounts.set(rows, counts);
  }
  return counts;
}

/**
 * The member's label, followed by " · " and the address when another row of the list has the same
 * display name and the address is usable. A row without a readable name is labelled by its address
 * already (or "Member"), so nothing is added to it.
 */
export function memberRowLabel(member: RosterMember, rows: readonly RosterMember[]): string {
  const name = readableName(member);
  if (name === undefined) return memberLabel(member);
  if ((displayNameCounts(rows).get(trimmedText(member.displayName)) ?? 0) <= 1) return name;
  const email = presentableEmail(member.email);
  return email === undefined ? name : `${name} · ${email}`;
}

/** Writes the text to the system clipboard; rejects when the clipboard is not available. */
export async function copyToClipboard(text: string): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard?.writeText) throw new Error("Clipboard is not available");
  await clipboard.writeText(text);
}

/** The roster is asked for only with a key, once the identity has settled, on a remote tenant. */
export function shouldLoadRoster(pubkey: string | null | undefined, identitySettled: boolean, tenantUrl: string): boolean {
  return trimmedText(pubkey) !== "" && identitySettled && isRemoteTenant(tenantUrl);
}

/**
 * The rows a roster query shows: its live answer (an empty one too: it is the truth), else the cached rows of the
 * session, else those of any session of the same community host, else undefined.
 */
export function rosterRowsFor<T extends RosterMember>(
  liveRows: readonly T[] | undefined,
  sessionKey: string | null | undefined,
  tenantUrl: string | null | undefined,
): T[] | RosterMember[] | undefined {
  if (liveRows) return [...liveRows];
  return getCachedRoster(sessionKey) ?? getCachedRosterForHost(tenantUrl) ?? undefined;
}
