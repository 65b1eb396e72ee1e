// Which relay channels belong to a presenter bot: the names its channel may carry, the one channel
// its conversation lives in, the extra copies to leave, and the texts typed to the bot that its
// channel has not seen yet.
//
// Only private channels (and direct ones) can be a bot's: an open community channel that happens
// to share a bot's name is everybody's, so the member's texts to the bot never go there and the
// clean-up never leaves it.
import { parseAgentRequest } from "../../agents/agentRequests";
import { botNameAliases, resolveBotDmChannel, type BotChannel, type BotIdentity } from "../../chat/agentDm";
import type { AgentTurn } from "../../chat/chatRows";
import { BUILTIN_AGENT_ALIASES, isBuiltinAgentAlias, slugifyBotName } from "../../chat/conversationEntry";
import { BUILTIN_AGENT_ID, setHasCaseInsensitive } from "../agentIdentity";

/** A bot as the channel lookups read it (a presenter bot fits). */
export interface BotFields {
  id: string;
  name: string;
  pubkey?: string | null;
}

/** The names and key under which a bot's channel is known. */
export interface BotChannelRef extends BotIdentity {
  slug: string;
  displayName: string;
  pubkey: string;
  channelNames: string[];
}

export interface BotChannelQuery {
  channels: readonly BotChannel[];
  bot: BotFields;
  ownPubkey?: string | null;
}

const lower = (text: string | null | undefined) => (text ?? "").trim().toLowerCase();
const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function botChannelRef(bot: BotFields): BotChannelRef {
  const name = bot.name ?? "";
  const pubkey = (bot.pubkey ?? "").trim();
  if (isBuiltinAgentAlias(bot.id)) return { slug: BUILTIN_AGENT_ID, displayName: name, pubkey, channelNames: [...BUILTIN_AGENT_ALIASES] };
  const displayName = parseAgentRequest(name.trim() === "" ? "bot" : name).name.trim() || name.trim() || "bot";
  const slug = slugifyBotName(displayName);
  const rawSlug = slugifyBotName(name);
  return { slug, displayName, pubkey, channelNames: rawSlug === slug ? [slug] : [slug, rawSlug] };
}

/** A private channel whose name (or its slug) is one of the bot's names; never "general" or one of the built-in agent's names. */
export function isBotNamedChannel(channel: Pick<BotChannel, "name" | "visibility" | "channelType">, ref: BotIdentity): boolean {
  const name = lower(channel.name);
  if (isReservedName(name) || !isPrivateChannel(channel)) return false;
  const aliases = botAliasesOf(ref);
  return aliases.has(name) || aliases.has(slugifyBotName(name));
}

/** Names no presenter bot's channel carries: none, "general" and the built-in agent's. */
function isReservedName(name: string): boolean {
  return name === "" || name === "general" || isBuiltinAgentAlias(name);
}

function isPrivateChannel(channel: Pick<BotChannel, "visibility" | "channelType">): boolean {
  return channel.visibility === "private" || channel.channelType === "dm";
}

// One reference is asked about every channel of a list: its alias set is made once.
const aliasCache = new WeakMap<BotIdentity, Set<string>>();

function botAliasesOf(ref: BotIdentity): Set<string> {
  let aliases = aliasCache.get(ref);
  if (!aliases) {
    aliases = botNameAliases(ref);
    aliasCache.set(ref, aliases);
  }
  return aliases;
}

/**
 * The channels that may be the bot's: private or direct, not named "general" (nor, for a presenter
 * bot, like the built-in agent), and, where the members are known, the member's own.
 */
function candidateChannels(channels: readonly BotChannel[], ref: BotChannelRef, ownPubkey: string | null | undefined): BotChannel[] {
  const own = lower(ownPubkey);
  const builtin = isBuiltinAgentAlias(ref.slug);
  return channels.filter((channel) => {
    if (!isPrivateChannel(channel)) return false;
    const name = lower(channel.name);
    if (!builtin && name !== "" && isReservedName(name)) return false;
    const members = channel.memberPubkeys;
    if (own === "" || members === undefined) return true;
    return setHasCaseInsensitive(members instanceof Set ? members : new Set(members as readonly string[]), own);
  });
}

interface BotChannels {
  /** The channel the conversation lives in. */
  channelId: string | undefined;
  /** The bot's other direct channels. */
  aliasIds: string[];
  /** Its named channels, by id. */
  namedIds: string[];
}

function botChannelsFor(channels: readonly BotChannel[], ref: BotChannelRef, ownPubkey: string | null | undefined): BotChannels {
  const candidates = candidateChannels(channels, ref, ownPubkey);
  const direct = resolveBotDmChannel({ channels: candidates, bot: ref, selfPubkey: ownPubkey });
  const namedIds = candidates
    .filter((channel) => isBotNamedChannel(channel, ref))
    .map((channel) => channel.id)
    .sort(byCodeUnits);
  return { channelId: direct.channelId ?? namedIds[0], aliasIds: direct.aliasIds, namedIds };
}

/** The bot's direct channel, else its named channel with the smallest id, else none. */
export function findBotChannel({ channels, bot, ownPubkey }: BotChannelQuery): string | undefined {
  return botChannelsFor(channels, botChannelRef(bot), ownPubkey).channelId;
}

/** Every channel of the bot: the one its conversation lives in, its alias channels and its named channels, each once. */
export function allBotChannelIds({ channels, bot, ownPubkey }: BotChannelQuery): string[] {
  const found = botChannelsFor(channels, botChannelRef(bot), ownPubkey);
  const ids = new Set<string>();
  for (const id of [found.channelId, ...found.aliasIds, ...found.namedIds]) if (id) ids.add(id);
  return [...ids];
}

/** The channel the conversation lives in and the other channels of the bot whose messages belong to it. */
export function botConversationChannelIds(query: BotChannelQuery): string[] {
  const found = botChannelsFor(query.channels, botChannelRef(query.bot), query.ownPubkey);
  const ids = new Set<string>();
  for (const id of [found.channelId, ...found.aliasIds]) if (id) ids.add(id);
  return [...ids];
}

export interface DuplicateBotChannelQuery {
  channels: readonly BotChannel[];
  bots: readonly BotFields[];
  ownPubkey?: string | null;
}

/**
 * The channel ids to leave: for each presenter bot with more than one channel, every named or
 * alias channel but the one its conversation lives in. The built-in agent is never looked at.
 */
export function duplicateBotChannels({ channels, bots, ownPubkey }: DuplicateBotChannelQuery): string[] {
  const leave = new Set<string>();
  for (const bot of bots) {
    if (isBuiltinAgentAlias(bot.id)) continue;
    const ref = botChannelRef(bot);
    if (isBuiltinAgentAlias(ref.slug)) continue;
    const found = botChannelsFor(channels, ref, ownPubkey);
    if (found.namedIds.length <= 1 && found.aliasIds.length === 0) continue;
    for (const id of [...found.namedIds, ...found.aliasIds]) if (id !== found.channelId) leave.add(id);
  }
  return [...leave];
}

/** The texts typed to the bot here that the channel does not hold yet (trimmed, each once, in order). */
export function unsentUserTexts(localTurns: readonly AgentTurn[], channelTurns: readonly AgentTurn[]): string[] {
  const sent = new Set<string>();
  for (const turn of channelTurns) if (turn.role === "user") sent.add((turn.text ?? "").trim());
  const texts = new Set<string>();
  for (const turn of localTurns) {
    if (turn.role !== "user") continue;
    const text = (turn.text ?? "").trim();
    if (text !== "" && !sent.has(text)) texts.add(text);
  }
  return [...texts];
}
