// Sending to a conversation and reacting in it: the entry id is resolved to its relay channel,
// which is made on first use (a default stream, a channel made offline, a bot's or teammate's
// direct channel, the built-in agent's); agents that belong to the channel are mentioned so they
// answer.
import type { SignedEvent } from "../platform/identity";
import { LEGACY_GROK_BOT_ID, LOCAL_AGENT_PUBKEY } from "./agentIdentity";
import { tenantMemberPubkeyFromEntryId, isTenantMemberEntryId } from "./sidebarEntries";
import { builtinAgentPubkeyFor, ensureAgentDmChannel, isDirectAgentPubkey, rememberDirectAgentPubkey, type AgentDmRelay } from "./agentDm";
import { normalizeReactionEmoji } from "./channels";
import { findOwnReaction } from "./chatRows";
import {
  getChannelEntry,
  getChannelReactions,
  isBuiltinAgentConversation,
  isPlaceholderId,
  resolveRelayChannelId,
  type ConversationScope,
} from "./conversations";
import type { ChannelVisibility, MediaAttachment } from "./events";
import { setSeedRelayChannel, seedRelayChannel } from "./seedRelayChannels";
import { buildMessageContent } from "./tags";

export const RELAY_DISCONNECTED_MESSAGE = "Relay disconnected — reconnect to send messages";
export const NO_CONVERSATION_MESSAGE = "No conversation selected";
export const INVALID_TEAMMATE_MESSAGE = "Invalid teammate id";
/** Where the built-in agent's channel is looked for when the community names no relay. */
export const FALLBACK_TENANT_URL = "ws://127.0.0.1:3000";

/** A send or reaction the conversation model refused. */
export class ChatSendError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ChatSendError";
  }
}

/** Fails with "No conversation selected" for a blank id. */
export function assertConversationSelected(id: string | null | undefined): asserts id is string {
  if ((id ?? "").trim() === "") throw new ChatSendError(NO_CONVERSATION_MESSAGE);
}

/** The relay model's actions a send or reaction uses. */
export interface ConversationRelayActions extends AgentDmRelay {
  activeChannelId: string | null;
  setActiveChannelId(channelId: string | null): void;
  sendMessageToChannel(channelId: string, text: string, extraTags?: string[][]): Promise<SignedEvent | undefined>;
  sendReaction(channelId: string, targetId: string, targetAuthor?: string, emoji?: string): Promise<unknown>;
  deleteReaction(channelId: string, reactionId: string): Promise<void>;
  createChannel(name: string, about?: string, visibility?: ChannelVisibility): Promise<string>;
  ensureMemberDm(peer: string): Promise<string>;
}

export interface SendContext {
  /** The scope as it is now (the seed map read afresh). */
  scope(): ConversationScope;
  relay: ConversationRelayActions;
}

const connected = (relay: ConversationRelayActions) => relay.connectionState === "connected";

/**
 * The relay channel of an entry id, made when there is none yet: an open channel for a stream
 * (private when it was made private offline), a private one (with the local agent as member) for
 * a bot or a person. The placeholder is mapped
 * to it, so the next send goes straight there. Offline, an unmapped placeholder stays itself.
 */
export async function resolveOrCreateRelayChannel(ctx: SendContext, id: string): Promise<string> {
  if (!isPlaceholderId(id)) return id;
  const stored = seedRelayChannel(id);
  if (stored && stored !== LEGACY_GROK_BOT_ID) return stored;
  if (!connected(ctx.relay)) return id;
  const scope = ctx.scope();
  const found = resolveRelayChannelId(scope, id);
  if (found) {
    setSeedRelayChannel(id, found);
    return found;
  }
  const entry = getChannelEntry(scope, id);
  const kind = entry?.kind ?? "stream";
  const name = entry?.name?.trim() || id.replace(/^(seed|local)-/, "");
  // A channel the member made private while offline stays private on the relay.
  const visibility = kind === "stream" && entry?.visibility !== "private" ? "open" : "private";
  const channelId = await ctx.relay.createChannel(name, entry?.about, visibility);
  if (kind === "bot" || kind === "person") await ctx.relay.joinChannelMember(channelId, LOCAL_AGENT_PUBKEY);
  setSeedRelayChannel(id, channelId);
  return channelId;
}

const hasTag = (tags: readonly string[][], name: string, value: string) => tags.some((tag) => tag[0] === name && tag[1] === value);

/**
 * Sends text (with attachments and extra tags) to an entry's relay channel, resolving or making
 * it first; the channel becomes the active one. Blank content without tags sends nothing.
 */
export async function sendChannelMessage(
  ctx: SendContext,
  id: string,
  text: string,
  attachments: readonly MediaAttachment[] = [],
  extraTags: readonly string[][] = [],
): Promise<SignedEvent | undefined> {
  const { content, mediaTags = [] } = buildMessageContent(text.trim(), attachments);
  const tags = [...mediaTags, ...extraTags.map((tag) => [...tag])];
  if (content.trim() === "" && tags.length === 0) return undefined;
  const { relay } = ctx;
  if (!connected(relay)) throw new ChatSendError(RELAY_DISCONNECTED_MESSAGE);

  const scope = ctx.scope();
  const agentConversation = isBuiltinAgentConversation(scope, id);
  let agentKey: string | undefined;
  let target: string;
  if (agentConversation) {
    agentKey = builtinAgentPubkeyFor(scope.tenantUrl).toLowerCase();
    target = await ensureAgentDmChannel(relay, scope.tenantUrl || FALLBACK_TENANT_URL);
    if (target !== id) setSeedRelayChannel(LEGACY_GROK_BOT_ID, target);
    if (!hasTag(tags, "p", agentKey)) tags.push(["p", agentKey]);
    rememberDirectAgentPubkey(agentKey);
  } else if (isTenantMemberEntryId(id)) {
    const peer = tenantMemberPubkeyFromEntryId(id);
    if (!peer) throw new ChatSendError(INVALID_TEAMMATE_MESSAGE);
    target = await relay.ensureMemberDm(peer);
    setSeedRelayChannel(id, target);
  } else {
    target = await resolveOrCreateRelayChannel(ctx, id);
  }

  if (target !== relay.activeChannelId) relay.setActiveChannelId(target);

  const members = [...(relay.channelMembers.get(target) ?? []), ...(agentKey ? [agentKey] : [])];
  for (const member of members) {
    const key = member.trim().toLowerCase();
    if (isDirectAgentPubkey(key) && !hasTag(tags, "p", key)) tags.push(["p", key]);
  }
  return relay.sendMessageToChannel(target, content, tags);
}

/** Adds the member's reaction with that emoji to a message, or withdraws it when it is there. */
export async function toggleChannelReaction(
  ctx: SendContext,
  id: string,
  message: { id: string; pubkey?: string },
  emoji: string = "+",
): Promise<void> {
  const normalized = normalizeReactionEmoji(emoji);
  const { relay } = ctx;
  if (!connected(relay)) throw new ChatSendError(RELAY_DISCONNECTED_MESSAGE);
  const scope = ctx.scope();
  const relayId = resolveRelayChannelId(scope, id) ?? id;
  const own = findOwnReaction(getChannelReactions(scope, id), message.id, relay.publicKey, normalized);
  if (own) await relay.deleteReaction(relayId, own.id);
  else await relay.sendReaction(relayId, message.id, message.pubkey, normalized);
}
