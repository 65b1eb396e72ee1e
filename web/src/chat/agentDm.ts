// Direct channels with agents: which relay channel is a bot's direct conversation, the built-in
// agent's direct channel (found among several candidates, made anew only as the last resort), the
// merged transcript of a bot's channels, the agents that must be mentioned in their channels, and
// adding members while tolerating those already in.
import { isRemoteTenant } from "../platform/serviceConfig";
import {
  BUILTIN_AGENT_PUBKEYS,
  LEGACY_GROK_BOT_ID,
  LEGACY_SEED_BOT_ID,
  LOCAL_AGENT_PUBKEY,
  TENANT_AGENT_PUBKEY,
  isMembersAgentChannel,
  isPlatformBotChannel,
  membersIncludeAgent,
  setHasCaseInsensitive,
  type AgentChannelView,
} from "./agentIdentity";
import type { AgentTurn } from "./chatRows";
import { BUILTIN_AGENT_ALIASES, isBuiltinAgentAlias, slugifyBotName } from "./conversationEntry";
import type { RelayChannel, RelayMessage } from "./events";
import { clearSeedRelayChannelMap, removeSeedRelayChannel, seedRelayChannel, setSeedRelayChannel } from "./seedRelayChannels";

export const AGENT_DM_DISCONNECTED_MESSAGE = "Relay disconnected — connect to chat with Ostra";
export const OPEN_DM_REQUIRED_MESSAGE = "Ostra remint requires openDm (kind:41010) — not private createChannel";
/** The built-in agent's slug, as directory and transcript know it. */
export const BUILTIN_AGENT_SLUG = "ostra";

const HEX64 = /^[0-9a-f]{64}$/i;
const lower = (text: string | null | undefined) => (text ?? "").trim().toLowerCase();

/** The built-in agent's key for a community: the tenant's on a remote relay, else the local agent's. */
export function builtinAgentPubkeyFor(tenantUrl: string | null | undefined): string {
  return isRemoteTenant(tenantUrl ?? "") ? TENANT_AGENT_PUBKEY : LOCAL_AGENT_PUBKEY;
}

// ---- agents mentioned in their channels --------------------------------------------------------

const directAgentKeys = new Set<string>();

/** Remembers an agent that must be mentioned in messages of channels it belongs to (64-hex keys only). */
export function rememberDirectAgentPubkey(key: string | null | undefined): void {
  const text = lower(key);
  if (HEX64.test(text)) directAgentKeys.add(text);
}

export function isDirectAgentPubkey(key: string | null | undefined): boolean {
  return directAgentKeys.has(lower(key));
}

/** Forgets every remembered agent key (tests). */
export function forgetDirectAgentPubkeys(): void {
  directAgentKeys.clear();
}

// ---- a bot's direct channel --------------------------------------------------------------------

export type BotChannel = AgentChannelView;

export interface BotIdentity {
  slug: string;
  pubkey?: string | null;
  displayName?: string | null;
  channelNames?: readonly string[];
}

export interface BotDmQuery {
  channels: readonly BotChannel[];
  bot: BotIdentity;
  selfPubkey?: string | null;
  /** Channels this page made for the bot: the member's own, whether or not their creation was seen. */
  madeHere?: ReadonlySet<string>;
}

export interface BotDmChannel {
  channelId: string | undefined;
  aliasIds: string[];
}

/** Every name a bot's direct channel may carry; all the built-in agent's names for the built-in agent. */
export function botNameAliases(bot: BotIdentity): Set<string> {
  const aliases = new Set<string>();
  const slug = lower(bot.slug);
  if (slug !== "") aliases.add(slug);
  aliases.add(slugifyBotName(bot.slug));
  if (bot.displayName && bot.displayName.trim() !== "") aliases.add(slugifyBotName(bot.displayName));
  const names = (bot.channelNames ?? []).map(lower).filter((name) => name !== "");
  for (const name of names) aliases.add(name);
  if (isBuiltinAgentAlias(slug) || names.some(isBuiltinAgentAlias)) for (const alias of BUILTIN_AGENT_ALIASES) aliases.add(alias);
  return aliases;
}

/** The keys the bot signs with: its own, and for the built-in agent each of the agent's keys. */
export function botKeysOf(bot: BotIdentity): string[] {
  const keys = new Set<string>();
  const own = lower(bot.pubkey);
  if (own !== "") keys.add(own);
  const builtin = isBuiltinAgentAlias(bot.slug) || (bot.channelNames ?? []).some(isBuiltinAgentAlias);
  if (builtin) for (const key of BUILTIN_AGENT_PUBKEYS) if (key !== "") keys.add(key.toLowerCase());
  return [...keys];
}

const NOT_DIRECT_TYPES = new Set(["group", "stream", "forum"]);

function isDirectChannel(channel: BotChannel): boolean {
  const type = lower(channel.channelType);
  if (NOT_DIRECT_TYPES.has(type)) return false;
  if (type === "dm" || type === "") return true;
  return channel.visibility === "private";
}

function membersOf(channel: BotChannel): ReadonlySet<string> | undefined {
  const members = channel.memberPubkeys;
  if (members === undefined) return undefined;
  return members instanceof Set ? members : new Set(members as readonly string[]);
}

/**
 * The bot's direct channel among the member's own conversations with it (`isMembersAgentChannel`):
 * channels named after the bot first, then direct channels holding the bot's key, each group by
 * id; the rest are its alias channels.
 */
export function resolveBotDmChannel({ channels, bot, selfPubkey, madeHere }: BotDmQuery): BotDmChannel {
  const aliases = botNameAliases(bot);
  const botKey = lower(bot.pubkey);
  const agentKeys = botKeysOf(bot);
  const named: string[] = [];
  const keyed: string[] = [];
  for (const channel of channels) {
    if (!isMembersAgentChannel(channel, selfPubkey, agentKeys, madeHere)) continue;
    const members = membersOf(channel);
    if (aliases.has(lower(channel.name))) named.push(channel.id);
    else if (botKey !== "" && members && setHasCaseInsensitive(members, botKey) && isDirectChannel(channel)) keyed.push(channel.id);
  }
  const byId = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
  const ordered = [...named.sort(byId), ...keyed.sort(byId)];
  return { channelId: ordered[0], aliasIds: ordered.slice(1) };
}

/** The relay channels with their member lists, as the bot lookups read them. */
export function botChannelsOf(
  channels: readonly RelayChannel[],
  channelMembers: ReadonlyMap<string, ReadonlySet<string>>,
): BotChannel[] {
  return channels.map((channel) => {
    const members = channelMembers.get(channel.id);
    return {
      id: channel.id,
      name: channel.name,
      ...(channel.channelType !== undefined && { channelType: channel.channelType }),
      ...(channel.visibility !== undefined && { visibility: channel.visibility }),
      ...(members !== undefined && { memberPubkeys: members }),
      ...(channel.createdBy !== undefined && { createdBy: channel.createdBy }),
    };
  });
}

export interface BotTranscriptQuery extends BotDmQuery {
  messagesByChannel: ReadonlyMap<string, readonly RelayMessage[]>;
  /** More channels whose messages belong to the conversation. */
  extraChannelIds?: readonly (string | null | undefined)[];
}

/** The messages of a bot's direct channel, its alias channels and the extra ones: each once, by time, then id. */
export function botTranscript({ messagesByChannel, extraChannelIds = [], ...query }: BotTranscriptQuery): RelayMessage[] {
  const { channelId, aliasIds } = resolveBotDmChannel(query);
  const ids = new Set<string>();
  for (const id of [channelId, ...aliasIds, ...extraChannelIds]) if (id) ids.add(id);
  const byId = new Map<string, RelayMessage>();
  for (const id of ids) for (const message of messagesByChannel.get(id) ?? []) if (!byId.has(message.id)) byId.set(message.id, message);
  return [...byId.values()].sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/**
 * The remote turns, plus each local turn that has text and matches no remote turn by role and
 * text (a turn sent here whose echo has not come yet), by time, then id.
 */
export function dedupeAgentTurns(remote: readonly AgentTurn[], local: readonly AgentTurn[]): AgentTurn[] {
  const seen = new Set(remote.map((turn) => `${turn.role}\n${(turn.text ?? "").trim()}`));
  const extra = local.filter((turn) => {
    const text = (turn.text ?? "").trim();
    return text !== "" && !seen.has(`${turn.role}\n${text}`);
  });
  const at = (turn: AgentTurn) => (typeof turn.at === "number" && Number.isFinite(turn.at) ? turn.at : 0);
  return [...remote, ...extra].sort((a, b) => at(a) - at(b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

// ---- adding members ----------------------------------------------------------------------------

export type JoinMember = (channelId: string, pubkey: string) => Promise<unknown>;

export interface MembersAdded {
  added: string[];
  error: string | undefined;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error ?? "");
}

/** A refusal that only says the key is in already. */
export function isAlreadyMemberError(error: unknown): boolean {
  const text = errorText(error).toLowerCase();
  return text.includes("duplicate") || text.includes("already a member") || text.includes("already-member");
}

/** The sentence shown when adding a member failed. */
export function memberAddErrorMessage(error: unknown): string {
  const text = errorText(error);
  const lowered = text.toLowerCase();
  if (lowered.includes("admin")) return "Only a channel admin can add members to this channel.";
  if (["restricted", "forbidden", "not authorized", "unauthorized", "permission denied"].some((word) => lowered.includes(word))) {
    return "You do not have permission to add members to this channel.";
  }
  if (["community chat not ready", "not ready", "no channel"].some((word) => lowered.includes(word))) {
    return "Connect to community chat to add members.";
  }
  if (lowered.includes("timeout")) return "Community chat did not confirm the invite. Try again.";
  return text.trim() || "Could not add members to this channel.";
}

/** Adds the keys in order; those already in count as added; the first other failure stops. */
export async function addMembersTolerant(join: JoinMember, channelId: string, keys: readonly string[]): Promise<MembersAdded> {
  const added: string[] = [];
  for (const raw of keys) {
    const key = lower(raw);
    if (key === "") continue;
    try {
      await join(channelId, key);
    } catch (error) {
      if (!isAlreadyMemberError(error)) return { added, error: memberAddErrorMessage(error) };
    }
    added.push(key);
  }
  return { added, error: undefined };
}

// ---- the built-in agent's direct channel -------------------------------------------------------

/** What the agent's direct channel needs of the live relay model. */
export interface AgentDmRelay {
  connectionState: string;
  publicKey: string | null;
  channels: readonly RelayChannel[];
  channelMembers: ReadonlyMap<string, ReadonlySet<string>>;
  joinChannelMember(channelId: string, pubkey: string): Promise<void>;
  openDm?: (peer: string) => Promise<string>;
}

function storeAgentChannel(channelId: string): void {
  setSeedRelayChannel(LEGACY_GROK_BOT_ID, channelId);
  setSeedRelayChannel(LEGACY_SEED_BOT_ID, channelId);
}

function forgetAgentChannel(): void {
  removeSeedRelayChannel(LEGACY_GROK_BOT_ID);
  removeSeedRelayChannel(LEGACY_SEED_BOT_ID);
}

/**
 * The member's direct channel with the built-in agent: a channel named after the agent or holding
 * its key, then the channels stored for its conversation, then a "platform-bot" channel; each is
 * checked to hold the agent (or to take it as a member). Only the member's own private channels
 * count (`isMembersAgentChannel`): an open one, or one another member made with others in it, never
 * does, whatever its name. Only when none will do is a new direct channel opened. The channel
 * found is stored for the conversation's ids.
 */
export async function ensureAgentDmChannel(relay: AgentDmRelay, tenantUrl: string | null | undefined): Promise<string> {
  const agentKey = builtinAgentPubkeyFor(tenantUrl);
  const connected = relay.connectionState === "connected";
  const own = lower(relay.publicKey);
  const views = botChannelsOf(relay.channels, relay.channelMembers);
  const known = new Map(views.map((channel) => [channel.id, channel]));
  const tried = new Set<string>();

  const bot = { slug: BUILTIN_AGENT_SLUG, pubkey: agentKey, channelNames: BUILTIN_AGENT_ALIASES };
  const agentKeys = botKeysOf(bot);

  // A stored channel was a page's choice, made perhaps before channels were checked: it must be
  // the member's own conversation with the agent as much as any other candidate (an open one, or
  // another member's private channel with others in it, is passed over).
  const usableStored = (id: string | undefined): id is string => {
    if (!id || id === LEGACY_GROK_BOT_ID) return false;
    const channel = known.get(id);
    if (!channel) return known.size === 0;
    return isMembersAgentChannel(channel, own, agentKeys);
  };

  const attempt = async (id: string): Promise<boolean> => {
    tried.add(id);
    const members = relay.channelMembers.get(id) ?? new Set<string>();
    let ok = membersIncludeAgent(members, agentKey);
    if (!ok) {
      try {
        await relay.joinChannelMember(id, agentKey);
        ok = true;
      } catch (error) {
        ok = isAlreadyMemberError(error);
      }
    }
    if (ok) storeAgentChannel(id);
    else forgetAgentChannel();
    return ok;
  };

  const found = resolveBotDmChannel({ channels: views, bot, selfPubkey: own }).channelId;
  const storedSeed = seedRelayChannel(LEGACY_SEED_BOT_ID);
  const candidates = [
    found,
    usableStored(seedRelayChannel(LEGACY_GROK_BOT_ID)) ? seedRelayChannel(LEGACY_GROK_BOT_ID) : undefined,
    storedSeed !== LEGACY_GROK_BOT_ID && usableStored(storedSeed) ? storedSeed : undefined,
  ];
  for (const candidate of candidates) {
    if (!candidate || tried.has(candidate)) continue;
    if (!connected) return candidate;
    if (await attempt(candidate)) return candidate;
  }
  if (!connected) throw new Error(AGENT_DM_DISCONNECTED_MESSAGE);

  const platformBotChannels = views.filter((channel) => isPlatformBotChannel(channel) && isMembersAgentChannel(channel, own, agentKeys));
  const withAgent = platformBotChannels.find((channel) => {
    const members = relay.channelMembers.get(channel.id);
    return members && membersIncludeAgent(members, agentKey) && (own === "" || setHasCaseInsensitive(members, own));
  });
  const withMember =
    own === ""
      ? undefined
      : platformBotChannels.find((channel) => {
          const members = relay.channelMembers.get(channel.id);
          return members !== undefined && setHasCaseInsensitive(members, own);
        });
  const next = withAgent ?? withMember;
  if (next && !tried.has(next.id) && (await attempt(next.id))) return next.id;

  return createAgentDmChannel(relay, agentKey);
}

/** A new direct channel with the agent (kind 41010), stored for both of the conversation's ids. */
export async function createAgentDmChannel(relay: AgentDmRelay, agentKey: string): Promise<string> {
  if (typeof relay.openDm !== "function") throw new Error(OPEN_DM_REQUIRED_MESSAGE);
  clearSeedRelayChannelMap();
  try {
    const channelId = await relay.openDm(agentKey);
    try {
      await relay.joinChannelMember(channelId, agentKey);
    } catch (error) {
      if (!isAlreadyMemberError(error)) throw error;
    }
    storeAgentChannel(channelId);
    return channelId;
  } catch (error) {
    clearSeedRelayChannelMap();
    throw error;
  }
}
