// The people and bots a member can choose in the invite, add-members and direct-message dialogs:
// bots with a known agent key and roster members with a presentable name, their text filter, the
// way back from a chosen option to a public key, and the exclusion of those already in.
import type { ConversationEntry } from "../../chat/conversationEntry";
import { TENANT_MEMBER_ENTRY_PREFIX, memberRoleLabel, tenantMemberPubkeyFromEntryId } from "../../chat/sidebarEntries";
import { dedupeRosterByEmail } from "../roster";
import { LOCAL_AGENT_PUBKEY, isBuiltinAgentPubkey, isHex64, isLegacyPlatformBotId } from "../../chat/agentIdentity";
import { resolveMemberLabel, trimmedText, type MemberProfile, type RosterMember } from "../../chat/memberLabels";

export type PickerOptionKind = "person" | "bot";

/** One choice of the picker. */
export interface PickerOption {
  /** The option's entry id: a bot entry id, or a roster member's "tenant-member-<key>". */
  id: string;
  /** Lower-case hexadecimal public key. */
  pubkey: string;
  label: string;
  subtitle?: string;
  kind: PickerOptionKind;
}

/** A roster member as a person option, before it is tagged with its kind. */
export type PersonOption = Omit<PickerOption, "kind">;

/** What the filter reads of an option. */
export interface FilterableOption {
  label: string;
  subtitle?: string;
}

/** A sidebar entry as the picker lists it. */
export interface EntryOption extends FilterableOption {
  id: string;
}

/** Bot entry id to the agent's public key. */
export type AgentPubkeyMap = ReadonlyMap<string, string>;

/** Relay profiles by public key. */
export type UserProfileMap = ReadonlyMap<string, MemberProfile>;

const NO_PROFILES: UserProfileMap = new Map();

// One collator for every sort here: locale order without building a comparer per call.
const collator = new Intl.Collator();
const byLabel = (a: { label: string }, b: { label: string }) => collator.compare(a.label, b.label);

const lowerKey = (value: unknown) => trimmedText(value).toLowerCase();

export function tenantMemberEntryId(pubkey: string): string {
  return `${TENANT_MEMBER_ENTRY_PREFIX}${pubkey.trim().toLowerCase()}`;
}

/** The bot entries as {id, label, subtitle}, sorted by label. */
export function toPickerOptions(entries: readonly Pick<ConversationEntry, "id" | "label" | "subtitle">[]): EntryOption[] {
  return entries
    .map((entry) => (entry.subtitle === undefined ? { id: entry.id, label: entry.label } : { id: entry.id, label: entry.label, subtitle: entry.subtitle }))
    .sort(byLabel);
}

function filterByText<O extends FilterableOption>(options: readonly O[], text: string | null | undefined, showAllWhenEmpty: boolean): O[] {
  const needle = (text ?? "").trim().toLowerCase();
  if (needle === "") return showAllWhenEmpty ? options.slice() : [];
  return options.filter(
    (option) => option.label.toLowerCase().includes(needle) || (option.subtitle !== undefined && option.subtitle.toLowerCase().includes(needle)),
  );
}

/** Bots whose label or subtitle holds the text (any case); all of them for an empty text unless told otherwise. */
export function filterPickerOptions<O extends FilterableOption>(options: readonly O[], text: string | null | undefined, showAllWhenEmpty = true): O[] {
  return filterByText(options, text, showAllWhenEmpty);
}

/** People, by the same rule as the bots. */
export function filterPeopleOptions<O extends FilterableOption>(options: readonly O[], text: string | null | undefined, showAllWhenEmpty = true): O[] {
  return filterByText(options, text, showAllWhenEmpty);
}

/** People and bots together, by the same rule. */
export function filterMemberOptions<O extends FilterableOption>(options: readonly O[], text: string | null | undefined, showAllWhenEmpty = true): O[] {
  return filterByText(options, text, showAllWhenEmpty);
}

/** A display name that is no bare key, else a non-blank e-mail address. */
export function hasPresentableName(member: Pick<RosterMember, "displayName" | "email">): boolean {
  const name = trimmedText(member.displayName);
  if (name !== "" && !isHex64(name)) return true;
  return trimmedText(member.email) !== "";
}

/**
 * The roster's people as options, sorted by label: plus-address duplicates dropped, one option per
 * key (its first row with a presentable name), never the member themself or the built-in agent.
 */
export function rosterPeopleOptions(
  members: readonly RosterMember[],
  ownPubkey: string | null | undefined,
  userProfiles: UserProfileMap = NO_PROFILES,
): PersonOption[] {
  const own = lowerKey(ownPubkey);
  const seen = new Set<string>();
  const options: PersonOption[] = [];
  for (const member of dedupeRosterByEmail(members)) {
    const pubkey = lowerKey(member.pubkey);
    if (pubkey === "" || seen.has(pubkey) || pubkey === own || isBuiltinAgentPubkey(pubkey)) continue;
    if (!hasPresentableName(member)) continue;
    seen.add(pubkey);
    const profile = userProfiles.get(pubkey);
    const option: PersonOption = { id: tenantMemberEntryId(pubkey), pubkey, label: resolveMemberLabel(pubkey, own, member, profile) };
    // The role is read from this member's own row, so a repeated key cannot lend another row's role.
    const subtitle = memberRoleLabel(pubkey, new Map([[pubkey, member]]), userProfiles);
    if (subtitle !== undefined) option.subtitle = subtitle;
    options.push(option);
  }
  return options.sort(byLabel);
}

/** The agent key of a bot entry (lower case); the built-in agent's loopback key for its older ids. */
export function agentPubkeyForEntry(entryId: string, agentPubkeys: AgentPubkeyMap | null | undefined): string | undefined {
  const mapped = lowerKey(agentPubkeys?.get(entryId));
  if (mapped !== "") return mapped;
  if (isLegacyPlatformBotId(entryId) && LOCAL_AGENT_PUBKEY !== "") return LOCAL_AGENT_PUBKEY.toLowerCase();
  return undefined;
}

/** The key behind an option id: the one inside a roster entry id, else the bot's agent key. */
export function pubkeyForPickerId(optionId: string, agentPubkeys: AgentPubkeyMap | null | undefined): string | undefined {
  return tenantMemberPubkeyFromEntryId(optionId) ?? agentPubkeyForEntry(optionId, agentPubkeys);
}

/** A bot entry as an option; none while its agent key is unknown. */
export function botPickerOption(
  entry: EntryOption,
  agentPubkeys: AgentPubkeyMap | null | undefined,
): PickerOption | undefined {
  const pubkey = agentPubkeyForEntry(entry.id, agentPubkeys);
  if (pubkey === undefined) return undefined;
  const option: PickerOption = { id: entry.id, pubkey, label: entry.label, kind: "bot" };
  if (entry.subtitle !== undefined) option.subtitle = entry.subtitle;
  return option;
}

export function personPickerOption(person: PersonOption): PickerOption {
  return { ...person, kind: "person" };
}

export interface MemberPickerInputs {
  botEntries?: readonly Pick<ConversationEntry, "id" | "label" | "subtitle">[] | null;
  rosterMembers?: readonly RosterMember[] | null;
  selfPubkey?: string | null;
  userProfiles?: UserProfileMap | null;
  /** The relay is connected: only then are roster people offered. */
  connected?: boolean;
  agentPubkeys?: AgentPubkeyMap | null;
}

/** Bots with a known agent key and, while connected, the roster's people, sorted by label. */
export function memberPickerOptions(inputs: MemberPickerInputs): PickerOption[] {
  const bots: PickerOption[] = [];
  for (const entry of toPickerOptions(inputs.botEntries ?? [])) {
    const option = botPickerOption(entry, inputs.agentPubkeys);
    if (option) bots.push(option);
  }
  if (inputs.connected !== true) return bots;
  const people = rosterPeopleOptions(inputs.rosterMembers ?? [], inputs.selfPubkey, inputs.userProfiles ?? NO_PROFILES);
  return mergeByLabel(bots, people.map(personPickerOption));
}

/** Two lists sorted by label as one (the first list's option first on equal labels). */
function mergeByLabel(a: readonly PickerOption[], b: readonly PickerOption[]): PickerOption[] {
  const merged: PickerOption[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) merged.push(byLabel(b[j] as PickerOption, a[i] as PickerOption) < 0 ? (b[j++] as PickerOption) : (a[i++] as PickerOption));
  while (i < a.length) merged.push(a[i++] as PickerOption);
  while (j < b.length) merged.push(b[j++] as PickerOption);
  return merged;
}

/** The keys of the chosen options in lower case, each once, in the order first chosen. */
export function pubkeysForOptionIds(optionIds: Iterable<string>, agentPubkeys: AgentPubkeyMap | null | undefined): string[] {
  const keys = new Set<string>();
  for (const id of optionIds) {
    const key = lowerKey(pubkeyForPickerId(id, agentPubkeys));
    if (key !== "") keys.add(key);
  }
  return [...keys];
}

/** The options whose key (any case) is not in the list; all of them without a list or with only blanks in it. */
export function excludeByPubkeys<O extends Pick<PickerOption, "pubkey">>(options: readonly O[], pubkeys: Iterable<string> | null | undefined): O[] {
  if (!pubkeys) return options.slice();
  const excluded = new Set<string>();
  for (const key of pubkeys) {
    const lower = lowerKey(key);
    if (lower !== "") excluded.add(lower);
  }
  if (excluded.size === 0) return options.slice();
  return options.filter((option) => !excluded.has(lowerKey(option.pubkey)));
}
