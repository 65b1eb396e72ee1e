// The labels and lists the shell computes for its children: who wrote a message, what a channel
// header falls back to, who is in a channel, whom the composer can mention, how notifications
// name a conversation, and the relay's status word.
import { knownBotDisplayName } from "../chat/botNames";
import { matchBotByName, mergeBotEntries, replaceBotEntries, type PresenterBotFields } from "../agents/presenterBotEntries";
import { getBotProfile } from "../chat/botProfiles";
import { isBuiltinAgentAlias, type ConversationEntry } from "../chat/conversationEntry";
import { LEGACY_GROK_BOT_ID } from "../chat/agentIdentity";
import type { MentionCandidate } from "../shell/composer/composerText";
import type { CommunityUser } from "../shell/conversation/ChannelHeader";
import { DEFAULT_MEMBER_LABEL, isMachineIdentifier } from "../chat/memberLabels";
import type { ShellAgent } from "../agents/turnOwner";
import { agentLabelForPubkey } from "../agents/bots/shellAgents";
import { allBotChannelIds } from "../agents/bots/botChannels";
import { botChannelsOf, type BotChannel } from "../chat/agentDm";
import type { RelayChannel } from "../chat/events";

/** The sidebar footer's word for the relay. */
export function relayStatusWord(connectionState: string, connectionDetail?: string | null, livenessLoading = false): string {
  if (livenessLoading) return "…";
  switch (connectionState) {
    case "connected":
      return "up";
    case "connecting":
    case "authenticating":
      return "…";
    case "error":
      return (connectionDetail ?? "").trim() !== "" ? "error" : "down";
    default:
      return "down";
  }
}

const readable = (label: string | null | undefined): boolean =>
  typeof label === "string" && label.trim() !== "" && !isMachineIdentifier(label) && label !== DEFAULT_MEMBER_LABEL;

/**
 * An author's label: the model's unless it is empty, an identifier or "Member"; else the hand-off
 * agent's under the same test; else the model's when it is no identifier; else "Member".
 */
export function authorLabelFor(
  pubkey: string,
  modelLabel: (pubkey: string) => string,
  agentLabel?: (pubkey: string) => string | null | undefined,
): string {
  const model = modelLabel(pubkey);
  if (readable(model)) return model;
  const agent = agentLabel?.(pubkey);
  if (agent && readable(agent)) return agent;
  if (model.trim() !== "" && !isMachineIdentifier(model)) return model;
  return DEFAULT_MEMBER_LABEL;
}

/**
 * The channel screen's author labeller: the model's label, falling back to the hand-off agents'
 * names, so an agent with no relay profile (a presenter bot) shows its name, not "Member".
 */
export function channelAuthorLabeller(agents: readonly ShellAgent[], modelLabel: (pubkey: string) => string): (pubkey: string) => string {
  return (pubkey) => authorLabelFor(pubkey, modelLabel, (key) => agentLabelForPubkey(agents, key));
}

/** The member's own label: the model's for the key; without a key, the settings' display name. */
export function ownLabelFor(pubkey: string | null | undefined, modelLabel: (pubkey: string) => string, displayName: string): string {
  return pubkey ? modelLabel(pubkey) : displayName.trim();
}

export interface HeaderFallbackInput {
  entry: Pick<ConversationEntry, "id" | "name" | "label" | "kind"> | null | undefined;
  /** Members of the live channel. */
  members: Iterable<string>;
  ownPubkey: string | null | undefined;
  authorLabel: (pubkey: string) => string;
}

/** The title a channel header shows when its entry gives none. */
export function headerFallbackTitle({ entry, members, ownPubkey, authorLabel }: HeaderFallbackInput): string | null {
  const own = (ownPubkey ?? "").trim().toLowerCase();
  for (const key of members) {
    if (key.trim().toLowerCase() === own) continue;
    const label = authorLabel(key);
    if (!isMachineIdentifier(label)) return label;
    break;
  }
  if (!entry) return null;
  if (entry.kind === "person") return entry.label;
  const agentLike = [entry.name, entry.label].some((text) => isBuiltinAgentAlias(text) || isMachineIdentifier(text));
  if (!agentLike) return null;
  return (
    knownBotDisplayName(entry.id, entry.name, entry.label) ??
    nonEmpty(getBotProfile(entry.id)?.name) ??
    nonEmpty(getBotProfile(LEGACY_GROK_BOT_ID)?.name) ??
    null
  );
}

function nonEmpty(text: string | null | undefined): string | undefined {
  const trimmed = text?.trim();
  return trimmed ? trimmed : undefined;
}

export interface CommunityUsersInput {
  /** Members of the live channel. */
  members: readonly string[];
  authorLabel: (pubkey: string) => string;
  /** The member's role in the roster, if listed. */
  rosterRole: (pubkey: string) => string | null | undefined;
  peopleEntries: readonly Pick<ConversationEntry, "id" | "name" | "label" | "subtitle">[];
  ownPubkey: string | null | undefined;
  ownLabel: string;
  /** The member's own role from the membership. */
  membershipRole?: string | null;
}

/** Who is in the channel, for its header. */
export function communityUsersFor(input: CommunityUsersInput): CommunityUser[] {
  const roleOf = (key: string) => nonEmpty(input.rosterRole(key)) ?? DEFAULT_MEMBER_LABEL;
  if (input.members.length > 0) return input.members.map((key) => ({ name: input.authorLabel(key), role: roleOf(key) }));
  const users = input.peopleEntries.map((entry) => ({ name: entry.label, role: nonEmpty(entry.subtitle) ?? DEFAULT_MEMBER_LABEL }));
  const own = (input.ownPubkey ?? "").trim().toLowerCase();
  const listed = own !== "" && input.peopleEntries.some((entry) => entry.name.trim().toLowerCase() === own);
  if (!listed && input.ownLabel !== "") {
    const role = nonEmpty(own !== "" ? input.rosterRole(own) : null) ?? nonEmpty(input.membershipRole) ?? DEFAULT_MEMBER_LABEL;
    users.unshift({ name: input.ownLabel, role });
  }
  return users;
}

export interface ShellMentionCandidate extends MentionCandidate {
  kind: "person" | "agent";
  pubkey?: string;
}

/** The people, then the bots, the composer can mention. */
export function mentionCandidatesFor(
  peopleEntries: readonly Pick<ConversationEntry, "id" | "label">[],
  botEntries: readonly Pick<ConversationEntry, "id" | "label">[],
  agentPubkeys: ReadonlyMap<string, string> = new Map(),
): ShellMentionCandidate[] {
  return [
    ...peopleEntries.map((entry) => ({ id: entry.id, label: entry.label, kind: "person" as const })),
    ...botEntries.map((entry) => {
      const pubkey = agentPubkeys.get(entry.id);
      return { id: entry.id, label: entry.label, kind: "agent" as const, ...(pubkey ? { pubkey } : {}) };
    }),
  ];
}

/** Conversation id (and a person's relay channel id) to its label, for notifications. */
export function channelLabelsFor(
  peopleEntries: readonly Pick<ConversationEntry, "id" | "label">[],
  streamEntries: readonly Pick<ConversationEntry, "id" | "label">[],
  resolveRelayChannelId: (id: string) => string | null | undefined,
): Record<string, string> {
  const labels: Record<string, string> = {};
  for (const entry of peopleEntries) {
    labels[entry.id] = entry.label;
    const relayId = resolveRelayChannelId(entry.id);
    if (relayId) labels[relayId] = entry.label;
  }
  for (const entry of streamEntries) if (!Object.hasOwn(labels, entry.id)) labels[entry.id] = entry.label;
  return labels;
}

export interface SidebarLists {
  streams: readonly ConversationEntry[];
  people: readonly ConversationEntry[];
  bots: readonly ConversationEntry[];
  search: readonly ConversationEntry[];
}

const NO_ENTRIES: readonly ConversationEntry[] = Object.freeze([]);
export const MASKED_SIDEBAR: SidebarLists = Object.freeze({ streams: NO_ENTRIES, people: NO_ENTRIES, bots: NO_ENTRIES, search: NO_ENTRIES });

/** What shows which channels are the member's own with a presenter bot (`allBotChannelIds`). */
export interface SidebarBotChannels {
  channels: readonly RelayChannel[];
  channelMembers: ReadonlyMap<string, ReadonlySet<string>>;
  ownPubkey: string | null | undefined;
  communityHost: string | null | undefined;
}

/**
 * The sidebar's lists: the model's entries with the presenter's bots merged in, and a stream that
 * is one of the member's own channels with one of those bots, named after it, labelled with the
 * bot's name; nothing at all while masked. Any other stream keeps its name, however like a bot's
 * it reads: anyone can make a channel of that name and add the member.
 */
export function sidebarListsFor(
  model: { streamEntries: readonly ConversationEntry[]; peopleEntries: readonly ConversationEntry[]; botEntries: readonly ConversationEntry[] },
  presenterBots: readonly SidebarBot[],
  masked: boolean,
  relay: SidebarBotChannels,
): SidebarLists {
  if (masked) return MASKED_SIDEBAR;
  const bots = mergeBotEntries(model.botEntries, presenterBots);
  const streams = presenterBots.length === 0 ? model.streamEntries : model.streamEntries.map(botChannelLabeller(presenterBots, relay));
  const people = model.peopleEntries;
  return { streams, people, bots, search: replaceBotEntries([...streams, ...people, ...bots], bots) };
}

type SidebarBot = PresenterBotFields & { pubkey?: string | null };

function botChannelLabeller(presenterBots: readonly SidebarBot[], relay: SidebarBotChannels): (entry: ConversationEntry) => ConversationEntry {
  let views: BotChannel[] | undefined;
  const ownChannels = new Map<SidebarBot, readonly string[]>();
  const ownChannelsOf = (bot: SidebarBot) => {
    let ids = ownChannels.get(bot);
    if (!ids) {
      views ??= botChannelsOf(relay.channels, relay.channelMembers);
      ids = allBotChannelIds({ channels: views, bot, ownPubkey: relay.ownPubkey, communityHost: relay.communityHost });
      ownChannels.set(bot, ids);
    }
    return ids;
  };
  return (entry) => {
    // A name read from the channel alone is no bot's: only a match among the bots counts.
    const unmatched = matchBotByName(entry.name, []);
    for (const bot of presenterBots) {
      const named = matchBotByName(entry.name, [bot]);
      if (named === unmatched || !ownChannelsOf(bot).includes(entry.id)) continue;
      return named !== entry.label ? { ...entry, label: named } : entry;
    }
    return entry;
  };
}
