// The sidebar's entries built from the relay's channels and members: streams (open channels),
// people (private conversations with one other human, one row per person however many
// identifiers the person shows up under) and the built-in agent's bot entry.
import { isDmChannel, isOpenChannel, isPrivateConversation, presenceOf, type PresenceMap } from "./channels";
import type { ConversationEntry, ConversationKind } from "./conversationEntry";
import type { RelayChannel } from "./events";
import {
  BUILTIN_AGENT_NAME,
  LEGACY_GROK_BOT_ID,
  LEGACY_SEED_BOT_ID,
  LOCAL_AGENT_PUBKEY,
  PLATFORM_BOT_ID,
  isBuiltinAgentPubkey,
  isHex64,
} from "./agentIdentity";
import { hasLiveRelayContent } from "./community/communityReadiness";
import {
  isHumanMember,
  isMachineIdentifier,
  presentableEmail,
  resolveMemberLabel,
  trimmedText,
  type MemberProfile,
  type RosterMember,
} from "./memberLabels";

// ---- entry ids and names -----------------------------------------------------------------------

/** Teammate entries: this prefix and the member's key in lower case. */
export const TENANT_MEMBER_ENTRY_PREFIX = "tenant-member-";

export function isTenantMemberEntryId(id: string | null | undefined): boolean {
  return (id ?? "").startsWith(TENANT_MEMBER_ENTRY_PREFIX);
}

/** The key of a teammate entry id; undefined for another id or an empty key. */
export function tenantMemberPubkeyFromEntryId(id: string | null | undefined): string | undefined {
  if (!isTenantMemberEntryId(id)) return undefined;
  const key = (id ?? "").slice(TENANT_MEMBER_ENTRY_PREFIX.length).trim().toLowerCase();
  return key === "" ? undefined : key;
}

const INTERNAL_NAMES = new Set(["relay-verify", "two-person-proof", "bot-open-proof", "huddle"]);

/** Channels the platform uses for its own checks and calls; they never show as streams. */
export function isInternalChannelName(name: string | null | undefined): boolean {
  let text = (name ?? "").trim();
  if (text.startsWith("#")) text = text.slice(1);
  text = text.trim().toLowerCase();
  return (
    INTERNAL_NAMES.has(text) ||
    text.endsWith("-proof") ||
    text.includes("-proof-") ||
    text.startsWith("huddle-") ||
    text.startsWith("relay-verify")
  );
}

/**
 * What ties the identifiers of one person together: the text's hexadecimal digits in lower case,
 * the first 8, ":" and the last 4; undefined with fewer than 12 digits. A shortened key
 * ("1a2b3c4d…9f8e") has the fingerprint of the full key.
 */
export function identityFingerprint(text: string | null | undefined): string | undefined {
  const digits = (text ?? "").replace(/[^0-9a-f]/gi, "").toLowerCase();
  return digits.length < 12 ? undefined : `${digits.slice(0, 8)}:${digits.slice(-4)}`;
}

// ---- labels ----------------------------------------------------------------------------------

/** Directory members by lower-case key (the first row of a key wins). */
export type DirectoryMemberMap = ReadonlyMap<string, RosterMember>;

export function directoryMemberMap(members: readonly RosterMember[]): Map<string, RosterMember> {
  const map = new Map<string, RosterMember>();
  for (const member of members) {
    const key = trimmedText(member.pubkey).toLowerCase();
    if (key !== "" && !map.has(key)) map.set(key, member);
  }
  return map;
}

function profileOf(profiles: ReadonlyMap<string, MemberProfile> | undefined, key: string): MemberProfile | undefined {
  return profiles?.get(key) ?? profiles?.get(key.trim().toLowerCase());
}

function memberOf(members: readonly RosterMember[] | DirectoryMemberMap | undefined, key: string): RosterMember | undefined {
  if (!members) return undefined;
  const lower = key.trim().toLowerCase();
  if (members instanceof Map) return members.get(lower);
  return (members as readonly RosterMember[]).find((member) => trimmedText(member.pubkey).toLowerCase() === lower);
}

/** The label of a member key, from the directory row and the relay profile. */
export function memberLabelForPubkey(
  key: string,
  directoryMembers: readonly RosterMember[] | DirectoryMemberMap | undefined,
  ownKey: string | null | undefined,
  profiles: ReadonlyMap<string, MemberProfile> | undefined,
): string {
  return resolveMemberLabel(key, ownKey, memberOf(directoryMembers, key), profileOf(profiles, key));
}

/** What a person row says under the name: the directory role, else an address (directory e-mail, then NIP-05). */
export function memberRoleLabel(
  key: string,
  directoryMembers: readonly RosterMember[] | DirectoryMemberMap | undefined,
  profiles: ReadonlyMap<string, MemberProfile> | undefined,
): string | undefined {
  const member = memberOf(directoryMembers, key);
  const role = trimmedText(member?.appRole);
  if (role !== "" && !isMachineIdentifier(role)) return role;
  return presentableEmail(member?.email) ?? presentableEmail(profileOf(profiles, key)?.nip05);
}

// ---- small helpers over entry lists ------------------------------------------------------------

export function entriesOfKind<E extends { kind: string }>(entries: readonly E[], kind: ConversationKind): E[] {
  return entries.filter((entry) => entry.kind === kind);
}

// The default locale order: plain comparison keeps the engine's fast path for ordinary names,
// which a configured collator loses on every list rebuilt.
function byText<E>(text: (entry: E) => string): (a: E, b: E) => number {
  return (a, b) => text(a).localeCompare(text(b));
}

const LEGACY_BUILTIN_IDS = [LEGACY_GROK_BOT_ID, LEGACY_SEED_BOT_ID];

/** The built-in agent's entries first (under its older ids, in that order), then by label. */
export function sortBotEntries<E extends { id: string; label: string }>(entries: readonly E[]): E[] {
  const rank = (entry: E) => {
    const index = LEGACY_BUILTIN_IDS.indexOf(entry.id);
    return index < 0 ? LEGACY_BUILTIN_IDS.length : index;
  };
  const byLabel = byText<E>((entry) => entry.label);
  return [...entries].sort((a, b) => rank(a) - rank(b) || byLabel(a, b));
}

export interface MessagePreview {
  content: string;
  /** Seconds. */
  createdAt: number;
}

/** The last message of a channel, or undefined when it has none. */
export function lastMessagePreviewFor(
  channelId: string,
  messagesByChannel: ReadonlyMap<string, readonly MessagePreview[]>,
): MessagePreview | undefined {
  const messages = messagesByChannel.get(channelId);
  const last = messages?.[messages.length - 1];
  return last ? { content: last.content, createdAt: last.createdAt } : undefined;
}

// ---- streams -----------------------------------------------------------------------------------

/** Channel id to its members' keys. */
export type ChannelMembers = ReadonlyMap<string, ReadonlySet<string>>;

function isPlaceholderChannelId(id: string): boolean {
  return id.startsWith("seed-") || id.startsWith("local-");
}

/** Of two open channels with one name, the one that stays. */
function preferredStream(existing: RelayChannel, newcomer: RelayChannel, members: ChannelMembers): RelayChannel {
  const existingCount = members.get(existing.id)?.size;
  const newcomerCount = members.get(newcomer.id)?.size;
  if (existingCount !== undefined && newcomerCount !== undefined) {
    return newcomerCount < existingCount ? newcomer : existing;
  }
  const existingPlaceholder = isPlaceholderChannelId(existing.id);
  if (existingPlaceholder !== isPlaceholderChannelId(newcomer.id)) return existingPlaceholder ? newcomer : existing;
  if ((existingCount === undefined) !== (newcomerCount === undefined)) {
    return existingCount !== undefined ? existing : newcomer;
  }
  return newcomer;
}

function streamEntries(channels: readonly RelayChannel[], members: ChannelMembers): ConversationEntry[] {
  const byName = new Map<string, RelayChannel>();
  for (const channel of channels) {
    if (!isOpenChannel(channel)) continue;
    const name = (channel.name ?? "").trim().toLowerCase();
    if (name === PLATFORM_BOT_ID || isInternalChannelName(channel.name)) continue;
    const existing = byName.get(name);
    byName.set(name, existing ? preferredStream(existing, channel, members) : channel);
  }
  return [...byName.values()]
    .map(
      (channel): ConversationEntry => ({
        id: channel.id,
        name: channel.name,
        label: channel.name,
        kind: "stream",
        ...(channel.about !== undefined && { about: channel.about }),
        ...(channel.visibility !== undefined && { visibility: channel.visibility }),
        ...(channel.channelType !== undefined && { channelType: channel.channelType }),
      }),
    )
    .sort(byText((entry) => entry.name));
}

// ---- people ------------------------------------------------------------------------------------

export interface SidebarEntriesOptions {
  connected: boolean;
  selfPubkey?: string | null;
  /** Channel id to member keys; without it no person entries are made. */
  channelMembers?: ChannelMembers;
  directoryMembers?: readonly RosterMember[];
  /** Relay profiles by lower-case key. */
  userProfiles?: ReadonlyMap<string, MemberProfile>;
  /** Presence by lower-case key. */
  presenceByPubkey?: PresenceMap;
}

const LOCAL_AGENT_KEY = LOCAL_AGENT_PUBKEY.toLowerCase();

/** Whether a key can be the other party of a private conversation. */
function isPartyCandidate(key: string, own: string): boolean {
  if (key === "" || key === own) return false;
  if (key === LOCAL_AGENT_KEY || isBuiltinAgentPubkey(key)) return false;
  return isHex64(key) || !isMachineIdentifier(key);
}

function otherParty(channel: RelayChannel, members: ReadonlySet<string> | undefined, own: string): string | undefined {
  for (const member of members ?? []) {
    const key = member.trim().toLowerCase();
    if (isPartyCandidate(key, own)) return key;
  }
  const name = (channel.name ?? "").trim().toLowerCase();
  return isHex64(name) && isPartyCandidate(name, own) ? name : undefined;
}

/**
 * The full keys the directory and the relay profiles know, by fingerprint. A full key stands for
 * itself: it is never taken for another key that merely shares its fingerprint, so only a
 * shortened identifier is looked up here (and the table is made on the first such lookup).
 */
class KnownKeys {
  private fingerprints: Map<string, string> | undefined;

  constructor(
    private readonly directory: DirectoryMemberMap,
    private readonly profiles: ReadonlyMap<string, MemberProfile> | undefined,
  ) {}

  resolve(party: string): string {
    if (isHex64(party)) return party;
    const fingerprint = identityFingerprint(party);
    return (fingerprint !== undefined && this.byFingerprint().get(fingerprint)) || party;
  }

  private byFingerprint(): Map<string, string> {
    if (!this.fingerprints) {
      const table = new Map<string, string>();
      for (const key of [...this.directory.keys(), ...(this.profiles?.keys() ?? [])]) {
        const lower = key.trim().toLowerCase();
        if (!isHex64(lower)) continue;
        const fingerprint = identityFingerprint(lower)!;
        if (!table.has(fingerprint)) table.set(fingerprint, lower);
      }
      this.fingerprints = table;
    }
    return this.fingerprints;
  }
}

function personEntries(
  channels: readonly RelayChannel[],
  members: ChannelMembers,
  own: string,
  options: SidebarEntriesOptions,
): ConversationEntry[] {
  const directory = directoryMemberMap(options.directoryMembers ?? []);
  const profiles = options.userProfiles;
  const known = new KnownKeys(directory, profiles);
  const seen = new Set<string>();
  const people: ConversationEntry[] = [];
  for (const channel of channels) {
    if (!isPrivateConversation(channel)) continue;
    const candidate = otherParty(channel, members.get(channel.id), own);
    if (candidate === undefined) continue;
    const party = known.resolve(candidate);
    if (isMachineIdentifier(party) && !isHex64(party)) continue;
    if (seen.has(party)) continue;
    if (!isDmChannel(channel) && !isHumanMember(party, directory, profiles)) continue;
    seen.add(party);
    const subtitle = memberRoleLabel(party, directory, profiles);
    people.push({
      id: channel.id,
      name: party,
      label: memberLabelForPubkey(party, directory, own, profiles),
      ...(subtitle !== undefined && { subtitle }),
      kind: "person",
      visibility: "private",
      channelType: "dm",
      presence: presenceOf(party, options.presenceByPubkey ?? new Map()),
    });
  }
  return people;
}

// ---- one row per person ------------------------------------------------------------------------

function isCutShort(label: string | undefined): boolean {
  return (label ?? "").includes("…") || (label ?? "").includes("...");
}

function present(text: string | undefined): string | undefined {
  return text !== undefined && text.trim() !== "" ? text : undefined;
}

function withOptional(entry: ConversationEntry, key: "subtitle" | "presence", value: string | undefined): ConversationEntry {
  const next = { ...entry };
  if (value === undefined) delete next[key];
  else (next as Record<string, unknown>)[key] = value;
  return next;
}

/**
 * A teammate entry and another entry of the same person: the other one, keeping a full-key name
 * from either, its own label unless that is an identifier (while the teammate's is not the only
 * one cut short), and the teammate's subtitle and presence where it has none.
 */
function overTeammate(person: ConversationEntry, teammate: ConversationEntry): ConversationEntry {
  const onlyTeammateCut = isCutShort(teammate.label) && !isCutShort(person.label);
  const merged: ConversationEntry = {
    ...person,
    name: isHex64(person.name) ? person.name : teammate.name,
    label: !isMachineIdentifier(person.label) || onlyTeammateCut ? person.label : teammate.label,
  };
  const subtitle = withOptional(merged, "subtitle", present(person.subtitle) ?? present(teammate.subtitle));
  return withOptional(subtitle, "presence", person.presence ?? teammate.presence);
}

/** Two entries of one person (the one met first, then the other) as one. */
function mergePerson(existing: ConversationEntry, newcomer: ConversationEntry): ConversationEntry {
  const existingTeammate = isTenantMemberEntryId(existing.id);
  const newcomerTeammate = isTenantMemberEntryId(newcomer.id);
  if (existingTeammate && !newcomerTeammate) return overTeammate(newcomer, existing);
  if (newcomerTeammate && !existingTeammate) return overTeammate(existing, newcomer);
  if (isMachineIdentifier(existing.label) && !isMachineIdentifier(newcomer.label) && present(newcomer.label)) {
    return { ...newcomer, name: isHex64(existing.name) ? existing.name : newcomer.name };
  }
  const existingCut = isCutShort(existing.label);
  const newcomerCut = isCutShort(newcomer.label);
  if (existingCut && !newcomerCut) {
    const merged = { ...existing, label: newcomer.label };
    return withOptional(merged, "subtitle", present(newcomer.subtitle) ?? present(existing.subtitle));
  }
  if (newcomerCut && !existingCut) {
    return withOptional(existing, "subtitle", present(existing.subtitle) ?? present(newcomer.subtitle));
  }
  return existing;
}

/**
 * One entry per person, sorted by label. An entry named by a full key is that key's person; other
 * entries are tied by the fingerprint of their name or label, so a shortened key joins the full
 * one. Two different full keys stay two people even when their fingerprints are equal.
 */
export function mergePeopleEntries(entries: readonly ConversationEntry[]): ConversationEntry[] {
  const groups = new Map<string, ConversationEntry>();
  const groupOfKey = new Map<string, string>();
  const fingerprintOwners = new Map<string, { group: string; byFullKey: boolean }>();
  for (const entry of entries) {
    const name = entry.name.trim().toLowerCase();
    const fingerprint = identityFingerprint(entry.name) ?? identityFingerprint(entry.label);
    let group: string;
    if (isHex64(name)) {
      group = groupOfKey.get(name) ?? name;
      if (!groupOfKey.has(name) && fingerprint !== undefined) {
        const owner = fingerprintOwners.get(fingerprint);
        // A shortened identifier seen earlier is this key; another full key is not.
        if (owner && !owner.byFullKey) {
          group = owner.group;
          owner.byFullKey = true;
        } else if (!owner) {
          fingerprintOwners.set(fingerprint, { group, byFullKey: true });
        }
      }
      groupOfKey.set(name, group);
    } else if (fingerprint !== undefined) {
      const owner = fingerprintOwners.get(fingerprint);
      group = owner?.group ?? `fingerprint:${fingerprint}`;
      if (!owner) fingerprintOwners.set(fingerprint, { group, byFullKey: false });
    } else {
      group = `name:${name}`;
    }
    const existing = groups.get(group);
    groups.set(group, existing ? mergePerson(existing, entry) : entry);
  }
  return [...groups.values()].sort(byText((entry) => entry.label));
}

// ---- the whole list ----------------------------------------------------------------------------

/** The built-in agent's conversation. */
export function builtinAgentEntry(): ConversationEntry {
  return { id: LEGACY_GROK_BOT_ID, name: PLATFORM_BOT_ID, label: BUILTIN_AGENT_NAME, kind: "bot", visibility: "private" };
}

/** Streams, then people, then the built-in agent's entry (only once the relay shows this member's content). */
export function buildSidebarEntries(channels: readonly RelayChannel[], options: SidebarEntriesOptions): ConversationEntry[] {
  const members = options.channelMembers ?? new Map<string, ReadonlySet<string>>();
  const own = trimmedText(options.selfPubkey).toLowerCase();
  const live = hasLiveRelayContent({
    connected: options.connected,
    pubkey: own,
    liveChannelCount: channels.length,
    memberChannelCount: members.size,
  });
  const streams = streamEntries(channels, members);
  const people =
    live && own !== "" && options.channelMembers ? mergePeopleEntries(personEntries(channels, members, own, options)) : [];
  return [...streams, ...people, ...(live ? [builtinAgentEntry()] : [])];
}
