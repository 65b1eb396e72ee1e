// Which relay channels belong to a presenter bot: the names its channel may carry, the one channel
// its conversation lives in, the extra copies to leave, and the texts typed to the bot that its
// channel has not seen yet.
//
// A bot's channel is one the member made for it: recorded by this page when it created it, or
// whose creation event the member's own key signed (on another device); a direct channel that
// holds only the member and the bot's key counts too. A name never does: anyone can make a private
// channel carrying a bot's name, choose its id and add the member. Such a channel, like an open
// community channel that shares the bot's name, is neither the bot's channel nor a copy to leave.
import { parseAgentRequest } from "../agentRequests";
import { botKeysOf, botNameAliases, resolveBotDmChannel, type BotChannel, type BotIdentity } from "../../chat/agentDm";
import type { AgentTurn } from "../../chat/chatRows";
import { BUILTIN_AGENT_ALIASES, isBuiltinAgentAlias, slugifyBotName } from "../../chat/conversationEntry";
import { BUILTIN_AGENT_ID, isMembersAgentChannel, isPrivateAgentChannel } from "../../chat/agentIdentity";
import { botChannelsMadeHere } from "./botChannelRecords";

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
  /** The community's host: the channels this page made for the bot are recorded under it. */
  communityHost?: string | null;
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
  if (isReservedName(name) || !isPrivateAgentChannel(channel)) return false;
  const aliases = botAliasesOf(ref);
  return aliases.has(name) || aliases.has(slugifyBotName(name));
}

/** Names no presenter bot's channel carries: none, "general" and the built-in agent's. */
function isReservedName(name: string): boolean {
  return name === "" || name === "general" || isBuiltinAgentAlias(name);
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

/** Where the member's own channels are known from: this page's record, or the creation's signer. */
interface Ownership {
  own: string;
  madeHere: ReadonlySet<string>;
}

function madeByMember(channel: BotChannel, { own, madeHere }: Ownership): boolean {
  return madeHere.has(channel.id) || (own !== "" && lower(channel.createdBy) === own);
}

/**
 * The channels that may be the bot's: the member's own private ones (`isMembersAgentChannel`), not
 * named "general" (nor, for a presenter bot, like the built-in agent), and either made by the member
 * or a direct channel of the member and the bot's key alone.
 */
function candidateChannels(channels: readonly BotChannel[], ref: BotChannelRef, ownership: Ownership): BotChannel[] {
  const builtin = isBuiltinAgentAlias(ref.slug);
  const agentKeys = botKeysOf(ref);
  const botKey = lower(ref.pubkey);
  return channels.filter((channel) => {
    const name = lower(channel.name);
    if (!builtin && name !== "" && isReservedName(name)) return false;
    if (!isMembersAgentChannel(channel, ownership.own, agentKeys, ownership.madeHere)) return false;
    if (madeByMember(channel, ownership)) return true;
    const members = channel.memberPubkeys;
    return botKey !== "" && members !== undefined && [...members].some((key) => lower(key) === botKey);
  });
}

interface BotChannels {
  /** The channel the conversation lives in. */
  channelId: string | undefined;
  /** The bot's other direct channels. */
  aliasIds: string[];
  /** Its named channels, by id. */
  namedIds: string[];
  /** The candidates the member made (the only ones ever left as copies). */
  madeIds: ReadonlySet<string>;
}

function botChannelsFor(channels: readonly BotChannel[], bot: BotFields, ownPubkey: string | null | undefined, communityHost: string | null | undefined): BotChannels {
  const ref = botChannelRef(bot);
  const ownership: Ownership = { own: lower(ownPubkey), madeHere: new Set(communityHost ? botChannelsMadeHere(communityHost, bot.id) : []) };
  const candidates = candidateChannels(channels, ref, ownership);
  const direct = resolveBotDmChannel({ channels: candidates, bot: ref, selfPubkey: ownPubkey, madeHere: ownership.madeHere });
  const namedIds = candidates
    .filter((channel) => isBotNamedChannel(channel, ref))
    .map((channel) => channel.id)
    .sort(byCodeUnits);
  // The channel this page made for the bot comes first (the oldest, should there be several).
  const recorded = [...ownership.madeHere].find((id) => candidates.some((channel) => channel.id === id));
  const channelId = recorded ?? direct.channelId ?? namedIds[0];
  const aliasIds = [direct.channelId, ...direct.aliasIds].filter((id): id is string => id !== undefined && id !== channelId);
  const madeIds = new Set(candidates.filter((channel) => madeByMember(channel, ownership)).map((channel) => channel.id));
  return { channelId, aliasIds, namedIds, madeIds };
}

/** The channel this page made for the bot, else its direct channel, else its named channel with the smallest id, else none. */
export function findBotChannel({ channels, bot, ownPubkey, communityHost }: BotChannelQuery): string | undefined {
  return botChannelsFor(channels, bot, ownPubkey, communityHost).channelId;
}

/** Every channel of the bot: the one its conversation lives in, its alias channels and its named channels, each once. */
export function allBotChannelIds({ channels, bot, ownPubkey, communityHost }: BotChannelQuery): string[] {
  const found = botChannelsFor(channels, bot, ownPubkey, communityHost);
  const ids = new Set<string>();
  for (const id of [found.channelId, ...found.aliasIds, ...found.namedIds]) if (id) ids.add(id);
  return [...ids];
}

/** The channel the conversation lives in and the other channels of the bot whose messages belong to it. */
export function botConversationChannelIds(query: BotChannelQuery): string[] {
  const found = botChannelsFor(query.channels, query.bot, query.ownPubkey, query.communityHost);
  const ids = new Set<string>();
  for (const id of [found.channelId, ...found.aliasIds]) if (id) ids.add(id);
  return [...ids];
}

export interface DuplicateBotChannelQuery {
  channels: readonly BotChannel[];
  bots: readonly BotFields[];
  ownPubkey?: string | null;
  communityHost?: string | null;
}

/**
 * The channel ids to leave: for each presenter bot with more than one channel, every named or
 * alias channel the member made but the one its conversation lives in. The built-in agent is never
 * looked at, nor a channel the member did not make.
 */
export function duplicateBotChannels({ channels, bots, ownPubkey, communityHost }: DuplicateBotChannelQuery): string[] {
  const leave = new Set<string>();
  for (const bot of bots) {
    if (isBuiltinAgentAlias(bot.id)) continue;
    if (isBuiltinAgentAlias(botChannelRef(bot).slug)) continue;
    const found = botChannelsFor(channels, bot, ownPubkey, communityHost);
    if (found.namedIds.length <= 1 && found.aliasIds.length === 0) continue;
    for (const id of [...found.namedIds, ...found.aliasIds]) if (id !== found.channelId && found.madeIds.has(id)) leave.add(id);
  }
  return [...leave];
}

/**
 * The texts typed to the bot on this page (`typedBotTexts`) that the channel holds no message of
 * the member's with (trimmed, each once, in order). Only what the member typed here is ever
 * replayed: the presenter's turns carry no author and are the community's, so another member's
 * words, or any text the presenter put there, never go out under the member's key.
 */
export function unsentUserTexts(typedTexts: readonly string[], channelTurns: readonly AgentTurn[]): string[] {
  const sent = new Set<string>();
  for (const turn of channelTurns) if (turn.role === "user") sent.add((turn.text ?? "").trim());
  const texts = new Set<string>();
  for (const typed of typedTexts) {
    const text = typed.trim();
    if (text !== "" && !sent.has(text)) texts.add(text);
  }
  return [...texts];
}
