// The conversation model over the live relay state, as plain functions: which relay channel an
// entry id stands for (placeholder ids of the built-in agent, the default streams, channels made
// offline and teammates resolve to channels, or to none until one is made), the entry, messages
// and reactions of any id, the labels of authors, the inbox, and the decoration of sidebar
// entries with their preview and unread count. `useConversations` binds them to one render.
import { isOpenChannel } from "./channels";
import { cachedRowsIfReady } from "./relayHelpers";
import { botChannelsOf, botTranscript, builtinAgentPubkeyFor, BUILTIN_AGENT_SLUG } from "./agentDm";
import { BUILTIN_AGENT_ALIASES, type ConversationEntry } from "./conversationEntry";
import type { RelayChannel, RelayMessage, RelayReaction } from "./events";
import { decodeRouteSegment } from "../platform/hashRouter";
import {
  BUILTIN_AGENT_NAME,
  LEGACY_GROK_BOT_ID,
  LEGACY_SEED_BOT_ID,
  LOCAL_AGENT_PUBKEY,
  PLATFORM_BOT_ID,
  findAgentDmEntry,
  isBuiltinAgentPubkey,
  isLegacyPlatformBotId,
  isOwnPlatformBotChannel,
  setHasCaseInsensitive,
} from "./agentIdentity";
import { isMachineIdentifier, isDefaultMemberLabel, trimmedText, type MemberProfile, type RosterMember } from "./memberLabels";
import { findLocalChannel, findSeedEntry } from "./localChannels";
import { isActiveConversation, unreadCountFor } from "./unread";
import { isReadAheadMessage } from "./readCursors";
import { renderMessageText } from "./edits";
import { memberLabelForPubkey, memberRoleLabel, tenantMemberPubkeyFromEntryId, isTenantMemberEntryId } from "./sidebarEntries";

// ---- the channel of a route --------------------------------------------------------------------

const CHANNEL_ROUTE = "/channels/";

/**
 * The conversation id of a channel route ("#/channels/<id>", a query after "?" ignored): the first
 * segment, decoded as the hash router decodes it (an escape that does not decode leaves the
 * segment as written) and trimmed; undefined for another route or an empty id. Never throws: the
 * hash survives reloads, so a throw here would stop every start.
 */
export function channelIdFromHash(hash: string | null | undefined): string | undefined {
  let text = hash ?? "";
  if (text.startsWith("#")) text = text.slice(1);
  const mark = text.indexOf("?");
  if (mark >= 0) text = text.slice(0, mark);
  if (!text.startsWith(CHANNEL_ROUTE)) return undefined;
  const segment = text.slice(CHANNEL_ROUTE.length).split("/")[0] ?? "";
  const id = decodeRouteSegment(segment).trim();
  return id === "" ? undefined : id;
}

// ---- the scope of one render -------------------------------------------------------------------

/** What the conversation model reads of the live relay model. */
export interface ConversationRelayState {
  connectionState: string;
  publicKey: string | null;
  channels: readonly RelayChannel[];
  channelMembers: ReadonlyMap<string, ReadonlySet<string>>;
  activeChannelId: string | null;
  messages: readonly RelayMessage[];
  messagesByChannel: ReadonlyMap<string, readonly RelayMessage[]>;
  reactions: readonly RelayReaction[];
  reactionsByChannel: ReadonlyMap<string, readonly RelayReaction[]>;
  transcriptReadyChannelIds: ReadonlySet<string>;
  userProfiles: ReadonlyMap<string, MemberProfile>;
}

export interface ConversationScope {
  relay: ConversationRelayState;
  /** All entries, before decoration. */
  entries: readonly ConversationEntry[];
  /** The seed relay channel map as read for this scope. */
  seedMap: Readonly<Record<string, string>>;
  tenantUrl: string;
  directoryMembers?: readonly RosterMember[] | null;
  ownDisplayName?: string | null;
  /** The entry on screen. */
  viewedId?: string | null;
}

const isConnected = (scope: ConversationScope) => scope.relay.connectionState === "connected";
const lower = (text: string | null | undefined) => (text ?? "").trim().toLowerCase();

/** The mapped channel of a placeholder; a built-in agent id stored as a value is no channel. */
function mapped(scope: ConversationScope, placeholder: string): string | undefined {
  if (!Object.hasOwn(scope.seedMap, placeholder)) return undefined;
  const channel = scope.seedMap[placeholder];
  return channel && !isLegacyPlatformBotId(channel) ? channel : undefined;
}

/** Ids that stand for a conversation rather than name a relay channel. */
export function isPlaceholderId(id: string): boolean {
  return (
    isLegacyPlatformBotId(id) ||
    id === PLATFORM_BOT_ID ||
    id.startsWith("seed-") ||
    id.startsWith("local-") ||
    isTenantMemberEntryId(id)
  );
}

/** The entry a placeholder id names (among the entries, the offline channels, the seed). */
function placeholderEntry(scope: ConversationScope, id: string): Pick<ConversationEntry, "name" | "kind" | "about"> | undefined {
  return scope.entries.find((entry) => entry.id === id) ?? findLocalChannel(id) ?? findSeedEntry(id);
}

/** A placeholder of one of the default streams ("seed-general"). */
function isDefaultStreamPlaceholder(scope: ConversationScope, id: string): boolean {
  if (!id.startsWith("seed-") || isLegacyPlatformBotId(id)) return false;
  const entry = placeholderEntry(scope, id);
  return !entry || entry.kind === "stream";
}

function placeholderName(scope: ConversationScope, id: string): string {
  const name = placeholderEntry(scope, id)?.name?.trim();
  if (name) return name;
  return id.replace(/^(seed|local)-/, "");
}

/** The relay channel of an entry id, or undefined while it has none. */
export function resolveRelayChannelId(scope: ConversationScope, id: string | null | undefined): string | undefined {
  if (!id) return undefined;
  const { channels, channelMembers, publicKey } = scope.relay;
  if (isLegacyPlatformBotId(id)) {
    const stored = mapped(scope, LEGACY_GROK_BOT_ID) ?? mapped(scope, LEGACY_SEED_BOT_ID);
    if (stored) return stored;
  }
  const stored = mapped(scope, id);
  if (stored) return stored;
  if (id === PLATFORM_BOT_ID || id === LEGACY_SEED_BOT_ID) {
    return findAgentDmEntry(channels, channelMembers, LOCAL_AGENT_PUBKEY, publicKey)?.id;
  }
  if (isTenantMemberEntryId(id)) {
    const peer = tenantMemberPubkeyFromEntryId(id);
    const own = lower(publicKey);
    if (!peer || own === "") return undefined;
    return channels.find((channel) => {
      const members = channelMembers.get(channel.id);
      return channel.visibility === "private" && members && setHasCaseInsensitive(members, own) && setHasCaseInsensitive(members, peer);
    })?.id;
  }
  if (!isPlaceholderId(id)) return id;
  if (isDefaultStreamPlaceholder(scope, id)) {
    const name = lower(placeholderName(scope, id));
    return channels.find((channel) => lower(channel.name) === name)?.id;
  }
  const entry = placeholderEntry(scope, id);
  if (entry?.kind === "bot") {
    const name = lower(entry.name);
    return channels.find((channel) => {
      const members = channelMembers.get(channel.id);
      return channel.visibility === "private" && lower(channel.name) === name && members && setHasCaseInsensitive(members, LOCAL_AGENT_PUBKEY);
    })?.id;
  }
  return undefined;
}

/** The relay id to mark active: the built-in agent's ids stay themselves, anything unresolved too. */
export function resolveActiveRelayId(scope: ConversationScope, id: string | null | undefined): string | undefined {
  if (!id) return undefined;
  if (isLegacyPlatformBotId(id)) return id;
  return resolveRelayChannelId(scope, id) ?? id;
}

/** The entry is the active conversation: the same id, or both resolve to one relay channel. */
export function isEntryActive(scope: ConversationScope, entry: Pick<ConversationEntry, "id">, activeId: string | null | undefined): boolean {
  if (!activeId) return false;
  if (entry.id === activeId) return true;
  const relayId = resolveRelayChannelId(scope, entry.id);
  return relayId !== undefined && relayId === resolveRelayChannelId(scope, activeId);
}

/** The conversation is the built-in agent's: one of its ids, a channel stored for them, or the member's own private channel with it. */
export function isBuiltinAgentConversation(scope: ConversationScope, id: string): boolean {
  if (isLegacyPlatformBotId(id) || id === PLATFORM_BOT_ID) return true;
  const relayId = resolveRelayChannelId(scope, id) ?? id;
  if (relayId === mapped(scope, LEGACY_GROK_BOT_ID) || relayId === mapped(scope, LEGACY_SEED_BOT_ID)) return true;
  const channel = scope.relay.channels.find((c) => c.id === relayId);
  return channel !== undefined && isOwnPlatformBotChannel(channel, scope.relay.channelMembers.get(channel.id), scope.relay.publicKey);
}

// ---- entries, messages, reactions --------------------------------------------------------------

function channelOf(scope: ConversationScope, id: string): RelayChannel | undefined {
  return scope.relay.channels.find((channel) => channel.id === id);
}

/** The entry of an entry id or a relay channel id. */
export function getChannelEntry(scope: ConversationScope, id: string | null | undefined): ConversationEntry | undefined {
  if (!id) return undefined;
  const { entries } = scope;
  const same = entries.filter((entry) => entry.id === id);
  const sameOf = (kind: ConversationEntry["kind"]) => same.find((entry) => entry.kind === kind);
  const direct = sameOf("person") ?? sameOf("bot");
  if (direct) return direct;
  const agentEntry = () => entries.find((entry) => entry.kind === "bot" && isLegacyPlatformBotId(entry.id));
  if (isLegacyPlatformBotId(id)) {
    const agent = agentEntry();
    if (agent) return agent;
  }
  if (id === mapped(scope, LEGACY_GROK_BOT_ID) || id === mapped(scope, LEGACY_SEED_BOT_ID)) {
    const agent = agentEntry();
    if (agent) return agent;
  }
  const stream = sameOf("stream");
  if (stream) return stream;
  const channel = channelOf(scope, id);
  if (!(channel && isOpenChannel(channel))) {
    const person = entries.find((entry) => entry.kind === "person" && (entry.id === id || resolveRelayChannelId(scope, entry.id) === id));
    if (person) return person;
    const own = lower(scope.relay.publicKey);
    const local = LOCAL_AGENT_PUBKEY.toLowerCase();
    const peer = [...(scope.relay.channelMembers.get(id) ?? [])]
      .map(lower)
      .find((key) => key !== "" && key !== own && key !== local && !isBuiltinAgentPubkey(key));
    if (peer) {
      const known = entries.find((entry) => entry.kind === "person" && lower(entry.name) === peer);
      const directory = scope.directoryMembers ?? undefined;
      const label = memberLabelForPubkey(peer, directory, scope.relay.publicKey, scope.relay.userProfiles);
      const subtitle = memberRoleLabel(peer, directory, scope.relay.userProfiles);
      if (known) return { ...known, id, label, ...(subtitle !== undefined && { subtitle }) };
      return { id, name: peer, label, ...(subtitle !== undefined && { subtitle }), kind: "person", visibility: "private", channelType: "dm" };
    }
  }
  const seeded = findSeedEntry(id) ?? findLocalChannel(id);
  return seeded ? { ...seeded } : undefined;
}

/** The messages of an entry (none while disconnected); the built-in agent's across all its channels. */
export function getChannelMessages(scope: ConversationScope, id: string | null | undefined): readonly RelayMessage[] {
  if (!id || !isConnected(scope)) return [];
  const { relay } = scope;
  const relayId = resolveRelayChannelId(scope, id) ?? id;
  if (isBuiltinAgentConversation(scope, id)) {
    return botTranscript({
      channels: botChannelsOf(relay.channels, relay.channelMembers),
      messagesByChannel: relay.messagesByChannel,
      bot: { slug: BUILTIN_AGENT_SLUG, pubkey: builtinAgentPubkeyFor(scope.tenantUrl), channelNames: BUILTIN_AGENT_ALIASES },
      selfPubkey: relay.publicKey,
      extraChannelIds: [relayId, id],
    });
  }
  return channelMessages(scope, relayId);
}

/** The known messages of a relay channel; the viewed channel's only once its history is ready. */
function channelMessages(scope: ConversationScope, relayId: string): readonly RelayMessage[] {
  const { relay } = scope;
  if (relayId === relay.activeChannelId) return relay.messages;
  const known = relay.messagesByChannel.get(relayId) ?? [];
  const viewed = scope.viewedId ? (resolveRelayChannelId(scope, scope.viewedId) ?? scope.viewedId) : undefined;
  if (viewed !== relayId) return known;
  return cachedRowsIfReady({ cached: known, windowReady: relay.transcriptReadyChannelIds.has(relayId) });
}

/** The reactions of an entry's channel; none while disconnected. */
export function getChannelReactions(scope: ConversationScope, id: string | null | undefined): readonly RelayReaction[] {
  if (!id || !isConnected(scope)) return [];
  const relayId = resolveRelayChannelId(scope, id) ?? id;
  if (relayId === scope.relay.activeChannelId) return scope.relay.reactions;
  return scope.relay.reactionsByChannel.get(relayId) ?? [];
}

/** The label of a message's author; the member's own display name where the label is no name. */
export function resolveAuthorLabel(scope: ConversationScope, key: string, ownKey?: string | null): string {
  if (isBuiltinAgentPubkey(key.trim())) return BUILTIN_AGENT_NAME;
  const label = memberLabelForPubkey(key, scope.directoryMembers ?? undefined, ownKey, scope.relay.userProfiles);
  const own = lower(ownKey);
  const display = trimmedText(scope.ownDisplayName);
  if (own !== "" && lower(key) === own && display !== "" && !isMachineIdentifier(display)) {
    if (isMachineIdentifier(label) || isDefaultMemberLabel(label)) return display;
  }
  return label;
}

export interface InboxItem {
  channelId: string;
  channelLabel: string;
  kind: ConversationEntry["kind"];
  author: string;
  content: string;
  /** Seconds. */
  createdAt: number;
}

/** One item per entry with messages, its last message first; newest first. */
export function inboxItems(scope: ConversationScope, entries: readonly ConversationEntry[]): InboxItem[] {
  const items: InboxItem[] = [];
  for (const entry of entries) {
    const messages = getChannelMessages(scope, entry.id);
    const last = messages[messages.length - 1];
    if (!last) continue;
    items.push({
      channelId: entry.id,
      channelLabel: entry.kind === "stream" ? `#${entry.label}` : entry.label,
      kind: entry.kind,
      author: resolveAuthorLabel(scope, last.pubkey, scope.relay.publicKey),
      content: renderMessageText(last),
      createdAt: last.createdAt,
    });
  }
  return items.sort((a, b) => b.createdAt - a.createdAt);
}

/** The first stream's id, else the default stream's placeholder. */
export function defaultChannelId(streamEntries: readonly ConversationEntry[]): string {
  return streamEntries[0]?.id ?? "seed-general";
}

// ---- decoration --------------------------------------------------------------------------------

export interface DecorationInput {
  /** Conversation id to the last read time (seconds). */
  lastReadMap: Readonly<Record<string, number>>;
  documentVisible: boolean;
  /** Seconds: messages up to it count as read where no cursor exists. */
  implicitCutoff: number;
}

function newestCursor(lastRead: Readonly<Record<string, number>>, ids: readonly (string | undefined)[]): number | undefined {
  let newest: number | undefined;
  for (const id of ids) {
    if (!id || !Object.hasOwn(lastRead, id)) continue;
    const at = lastRead[id]!;
    if (newest === undefined || at > newest) newest = at;
  }
  return newest;
}

/** The entry with the preview of its channel's last message and its unread count. */
export function decorateEntry(scope: ConversationScope, entry: ConversationEntry, input: DecorationInput): ConversationEntry {
  const relayId = resolveRelayChannelId(scope, entry.id);
  if (!isConnected(scope) || !relayId) return { ...entry, unreadCount: 0 };
  const { relay } = scope;
  const messages = relayId === relay.activeChannelId ? relay.messages : (relay.messagesByChannel.get(relayId) ?? []);
  const last = messages[messages.length - 1];
  const viewing = input.documentVisible && isActiveConversation(entry.id, relayId, scope.viewedId);
  const unreadCount = unreadCountFor(
    viewing,
    messages,
    relay.publicKey,
    newestCursor(input.lastReadMap, [entry.id, relayId]),
    input.implicitCutoff,
    isReadAheadMessage,
  );
  return last ? { ...entry, lastMessagePreview: renderMessageText(last), unreadCount } : { ...entry, unreadCount };
}

/** Every entry decorated. */
export function decorateEntries(
  scope: ConversationScope,
  entries: readonly ConversationEntry[],
  input: DecorationInput,
): ConversationEntry[] {
  return entries.map((entry) => decorateEntry(scope, entry, input));
}

/** The conversation's ids whose cursors move when it is read: the entry's, the viewed one and its channel's. */
export function readConversationIds(scope: ConversationScope, viewedId: string): string[] {
  const entry = getChannelEntry(scope, viewedId);
  const relayId = resolveRelayChannelId(scope, viewedId);
  const ids = [entry?.id ?? viewedId, viewedId, relayId].filter((id): id is string => !!id);
  return [...new Set(ids)];
}
