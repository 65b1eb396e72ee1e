// The community's built-in agent: its display name, ids (with the older ones still found in
// stored conversations), public keys, and the lookups of its private channel.
import { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY } from "../platform/buildConfig";

export { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY };

/** Display name of the built-in community agent. */
export const BUILTIN_AGENT_NAME = "Ostra";
export const BUILTIN_AGENT_ID = "ostra";
/** Older id of the built-in agent, still used for its conversation. */
export const LEGACY_GROK_BOT_ID = "zezi-voz";
/** Older id of the built-in agent's entry from the demo seed. */
export const LEGACY_SEED_BOT_ID = "seed-bot-platform";
/** Name of the built-in agent's private channel, and an alias id of the agent. */
export const PLATFORM_BOT_ID = "platform-bot";

/** The built-in agent's keys: on a remote tenant and on a loopback relay. */
export const BUILTIN_AGENT_PUBKEYS: readonly string[] = Object.freeze([TENANT_AGENT_PUBKEY, LOCAL_AGENT_PUBKEY]);

const BUILTIN_KEYS = new Set(BUILTIN_AGENT_PUBKEYS.map((key) => key.toLowerCase()));

/** Older names of the built-in agent show as its name; every other name stays as it is. */
export function normalizeAgentDisplayName(name: string): string {
  const lower = name.trim().toLowerCase();
  return lower.includes("grok") || lower === "platform bot" || lower === "platform assistant" ? BUILTIN_AGENT_NAME : name;
}

export function isLegacyPlatformBotId(id: string): boolean {
  return id === LEGACY_GROK_BOT_ID || id === LEGACY_SEED_BOT_ID;
}

/** The built-in agent's id in any letter case and with blanks around it, or one of its older ids. */
export function isBuiltinAgentId(id: string): boolean {
  return id.trim().toLowerCase() === BUILTIN_AGENT_ID || isLegacyPlatformBotId(id);
}

/** Exactly one of the two ids the built-in agent's conversation is kept under. */
export function isBuiltinAgentBotId(id: string): boolean {
  return id === BUILTIN_AGENT_ID || id === LEGACY_GROK_BOT_ID;
}

/** The agent's slug: "ostra" for an older id or a blank one, else the id trimmed and in lower case. */
export function agentSlugOrDefault(id: string | null | undefined): string {
  const text = id ?? "";
  if (text.trim() === "" || isLegacyPlatformBotId(text)) return BUILTIN_AGENT_ID;
  return text.trim().toLowerCase();
}

export function isPlatformBotId(id: string): boolean {
  return id === PLATFORM_BOT_ID || id === LEGACY_SEED_BOT_ID;
}

export function isBuiltinAgentPubkey(key: string): boolean {
  return BUILTIN_KEYS.has(key.toLowerCase());
}

/** The built-in agent's name for either of its keys; undefined for any other key. */
export function builtinAgentLabelFor(key: string): string | undefined {
  return isBuiltinAgentPubkey(key.trim()) ? BUILTIN_AGENT_NAME : undefined;
}

const HEX64 = /^[0-9a-f]{64}$/i;

/** Exactly 64 hexadecimal digits once trimmed, any letter case. */
export function isHex64(text: string): boolean {
  return HEX64.test(text.trim());
}

/** The set holds the value in lower case, or an element equal to it ignoring case. */
export function setHasCaseInsensitive(set: ReadonlySet<string>, value: string): boolean {
  const lower = value.toLowerCase();
  if (set.has(lower)) return true;
  for (const element of set) if (element.toLowerCase() === lower) return true;
  return false;
}

/** The fields of a relay channel these lookups read. */
export interface AgentChannel {
  id: string;
  name?: string;
  visibility?: string;
  channelType?: string;
  createdBy?: string;
}

/** Channel id to its members' public keys. */
export type ChannelMemberMap = ReadonlyMap<string, ReadonlySet<string>>;

/** A channel with what is known of its members and its maker, as the agent lookups read it. */
export interface AgentChannelView {
  id: string;
  name?: string;
  channelType?: string;
  visibility?: string;
  memberPubkeys?: readonly string[] | ReadonlySet<string>;
  /** The key that signed the channel's creation, when it was seen. */
  createdBy?: string;
}

const lowered = (text: string | null | undefined) => (text ?? "").trim().toLowerCase();

/** Private to its members: visibility "private", or a direct channel. */
export function isPrivateAgentChannel(channel: Pick<AgentChannelView, "visibility" | "channelType">): boolean {
  return channel.visibility === "private" || lowered(channel.channelType) === "dm";
}

/**
 * Whether facts the member can check make the channel the member's own conversation with an agent
 * signing with `agentKeys`: it is private, the member is in it (where its members are known), and
 * the member made it (its creation signed by the member's key, or made by this page: `madeHere`)
 * or its members are only the member and the agent's keys. An open channel never is one, nor is
 * one whose members are unknown and whose making was not seen, nor anything without the member's
 * key. A name, chosen by whoever made the channel, never counts.
 */
export function isMembersAgentChannel(
  channel: AgentChannelView,
  ownKey: string | null | undefined,
  agentKeys: readonly string[],
  madeHere?: ReadonlySet<string>,
): boolean {
  const own = lowered(ownKey);
  if (own === "" || !isPrivateAgentChannel(channel)) return false;
  const listed = channel.memberPubkeys;
  const members = listed === undefined ? undefined : [...listed].map(lowered);
  if (members && !members.includes(own)) return false;
  if (lowered(channel.createdBy) === own || madeHere?.has(channel.id)) return true;
  if (!members) return false;
  const agents = new Set(agentKeys.map(lowered));
  return members.every((member) => member === own || agents.has(member));
}

/** The built-in agent's private channel: private and named "platform-bot" in any letter case. */
export function isPlatformBotChannel(channel: Pick<AgentChannel, "name" | "visibility">): boolean {
  return channel.visibility === "private" && (channel.name ?? "").toLowerCase() === PLATFORM_BOT_ID;
}

/** A "platform-bot" channel that is the member's own conversation with the built-in agent (`isMembersAgentChannel`). */
export function isOwnPlatformBotChannel(
  channel: AgentChannel,
  members: ReadonlySet<string> | undefined,
  ownKey: string | null | undefined,
): boolean {
  if (!isPlatformBotChannel(channel)) return false;
  return isMembersAgentChannel({ ...channel, ...(members !== undefined && { memberPubkeys: members }) }, ownKey, BUILTIN_AGENT_PUBKEYS);
}

/** The members hold the agent's key or one of the built-in agent's keys (ignoring case). */
export function membersIncludeAgent(members: ReadonlySet<string>, agentKey: string): boolean {
  if (agentKey !== "" && setHasCaseInsensitive(members, agentKey)) return true;
  return BUILTIN_AGENT_PUBKEYS.some((key) => setHasCaseInsensitive(members, key));
}

/**
 * The member's private channel with the agent: the first platform-bot channel with a member set
 * that holds the agent and that is the member's own (`isMembersAgentChannel`); none without the
 * member's key, since nothing then shows whose a channel is.
 */
export function findAgentDmEntry<C extends AgentChannel>(
  channels: readonly C[],
  members: ChannelMemberMap,
  agentKey: string = LOCAL_AGENT_PUBKEY,
  ownKey?: string | null,
): C | undefined {
  const agentKeys = [agentKey, ...BUILTIN_AGENT_PUBKEYS];
  return channels.find((channel) => {
    if (!isPlatformBotChannel(channel)) return false;
    const set = members.get(channel.id);
    if (!set || !membersIncludeAgent(set, agentKey)) return false;
    return isMembersAgentChannel({ ...channel, memberPubkeys: set }, ownKey, agentKeys);
  });
}
