// How members are named: from the directory roster, then from their relay profile, and never by a
// public key, UUID or other machine identifier; "Member" is the last resort.
import { BUILTIN_AGENT_PUBKEYS, builtinAgentLabelFor, isBuiltinAgentPubkey } from "./agentIdentity";
import * as v from "valibot";
import { parseJson } from "../platform/jsonValue";

/**
 * Texts that are identifiers, not names (whole text, any letter case, after trimming and one
 * leading "#"): a 64-hex key, 8 to 64 hex digits, a UUID, an npub key, a shortened key ("1a2b3c…9f"
 * or with "..."), and a direct-conversation id ("dm-" and hex digits).
 */
export const MACHINE_ID_PATTERNS: readonly RegExp[] = Object.freeze([
  /^[0-9a-f]{64}$/i,
  /^[0-9a-f]{8,64}$/i,
  /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i,
  /^npub1[qpzry9x8gf2tvdw0s3jn54khce6mua7l]+$/i,
  /^[0-9a-f]{6,32}(?:…|\.\.\.)(?:[0-9a-f]{2,8})?$/i,
  /^dm-[0-9a-f]{6,}$/i,
]);

// The patterns as one expression: every drawn row names its author, so this test runs often.
const MACHINE_ID = new RegExp(`^(?:${MACHINE_ID_PATTERNS.map((p) => p.source.slice(1, -1)).join("|")})$`, "i");

export const DEFAULT_MEMBER_LABEL = "Member";

/** A relay profile as the page keeps it. */
export interface MemberProfile {
  displayName?: string;
  name?: string;
  nip05?: string;
}

/** The fields of a directory roster member that naming reads. */
export interface RosterMember {
  pubkey?: string;
  email?: string;
  displayName?: string;
  appRole?: string;
}

export function isMachineIdentifier(value: unknown): boolean {
  if (typeof value !== "string") return false;
  let text = value.trim();
  if (text === "") return false;
  if (text.startsWith("#")) text = text.slice(1);
  return MACHINE_ID.test(text);
}

export function isDefaultMemberLabel(label: unknown): boolean {
  return trimmedText(label) === DEFAULT_MEMBER_LABEL;
}

/** The trimmed text; "" for anything that is not a text. */
export function trimmedText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

const trimmedOrEmpty = v.fallback(v.pipe(v.string(), v.trim()), "");
// The fields of a profile's content that naming reads; any other field, or type, is ignored.
const profileContentSchema = v.object({ display_name: trimmedOrEmpty, name: trimmedOrEmpty, nip05: trimmedOrEmpty });

/** A profile event's content: its display name, name and NIP-05 address, or undefined when it names nothing. */
export function parseProfileContent(content: string): MemberProfile | undefined {
  const read = v.safeParse(profileContentSchema, parseJson(content));
  if (!read.success) return undefined;
  const { display_name: displayName, name, nip05 } = read.output;
  if (displayName === "" && name === "" && nip05 === "") return undefined;
  return {
    ...(displayName !== "" && { displayName }),
    ...(name !== "" && { name }),
    ...(nip05 !== "" && { nip05 }),
  };
}

/** The part of an address before its first "@" (the whole text without one); undefined when empty or an identifier. */
export function emailLocalPart(text: unknown): string | undefined {
  const whole = trimmedText(text);
  const at = whole.indexOf("@");
  const local = (at < 0 ? whole : whole.slice(0, at)).trim();
  return local === "" || isMachineIdentifier(local) ? undefined : local;
}

/** The trimmed address when neither it nor its local part is empty or an identifier. */
export function presentableEmail(value: unknown): string | undefined {
  const email = trimmedText(value);
  if (email === "" || isMachineIdentifier(email)) return undefined;
  return emailLocalPart(email) === undefined ? undefined : email;
}

/** A readable name: trimmed, not empty, not an identifier. */
function readable(value: unknown): string | undefined {
  const text = trimmedText(value);
  return text === "" || isMachineIdentifier(text) ? undefined : text;
}

/**
 * The label of a member: the roster's display name, the roster's e-mail address, the profile's
 * display name, the local part of its NIP-05 address, its name, the built-in agent's name for the
 * agent's keys, and "Member" when none of them is readable.
 */
export function resolveMemberLabel(
  key: string,
  _ownKey?: string | null,
  member?: RosterMember | null,
  profile?: MemberProfile | null,
): string {
  return (
    readable(member?.displayName) ??
    presentableEmail(member?.email) ??
    readable(profile?.displayName) ??
    emailLocalPart(profile?.nip05) ??
    readable(profile?.name) ??
    builtinAgentLabelFor(key) ??
    DEFAULT_MEMBER_LABEL
  );
}

/** The first label when it is readable and not "Member", else the second under the same test, else the first when readable, else "Member". */
export function preferReadableLabel(first: unknown, second: unknown): string {
  const a = readable(first);
  if (a !== undefined && a !== DEFAULT_MEMBER_LABEL) return a;
  const b = readable(second);
  if (b !== undefined && b !== DEFAULT_MEMBER_LABEL) return b;
  return a ?? DEFAULT_MEMBER_LABEL;
}

function lookup<V>(map: ReadonlyMap<string, V> | undefined, key: string): V | undefined {
  if (!map) return undefined;
  return map.get(key) ?? map.get(key.trim().toLowerCase());
}

/**
 * A person rather than an agent or a bare key: the roster knows an e-mail, a role or a readable
 * name, or the profile gives a readable name or NIP-05 address. The built-in agent is never one.
 */
export function isHumanMember(
  key: string,
  roster?: ReadonlyMap<string, RosterMember>,
  profiles?: ReadonlyMap<string, MemberProfile>,
): boolean {
  if (isBuiltinAgentPubkey(key.trim())) return false;
  const member = lookup(roster, key);
  if (member) {
    if (trimmedText(member.email) !== "" || trimmedText(member.appRole) !== "") return true;
    if (readable(member.displayName) !== undefined) return true;
  }
  const profile = lookup(profiles, key);
  if (profile) {
    if (readable(profile.displayName) !== undefined || readable(profile.name) !== undefined) return true;
    if (emailLocalPart(profile.nip05) !== undefined) return true;
  }
  return false;
}

/**
 * The keys whose profiles the conversation model follows, lower-case and without repeats: the own
 * key; the community and roster members that are the own key or people; every member of every
 * channel. Never the excluded key or the built-in agent's keys.
 */
export function followedProfilePubkeys(
  ownKey: string | null | undefined,
  communityMembers: Iterable<string>,
  channelMembers: ReadonlyMap<string, Iterable<string>>,
  roster: readonly RosterMember[] = [],
  excludedKey?: string | null,
): string[] {
  const own = trimmedText(ownKey).toLowerCase();
  const never = new Set(BUILTIN_AGENT_PUBKEYS.map((key) => key.toLowerCase()));
  const excluded = trimmedText(excludedKey).toLowerCase();
  if (excluded !== "") never.add(excluded);
  const rosterByKey = new Map<string, RosterMember>();
  for (const member of roster) {
    const key = trimmedText(member.pubkey).toLowerCase();
    if (key !== "" && !rosterByKey.has(key)) rosterByKey.set(key, member);
  }
  const followed = new Set<string>();
  const follow = (key: string) => {
    if (key !== "" && !never.has(key)) followed.add(key);
  };
  follow(own);
  for (const key of [...communityMembers, ...rosterByKey.keys()]) {
    const lower = trimmedText(key).toLowerCase();
    if (lower === own || isHumanMember(lower, rosterByKey)) follow(lower);
  }
  for (const members of channelMembers.values()) {
    for (const key of members) {
      const lower = trimmedText(key).toLowerCase();
      if (lower !== own) follow(lower);
    }
  }
  return [...followed];
}
