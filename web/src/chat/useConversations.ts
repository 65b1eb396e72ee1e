// What the sidebar, the inbox and the channel screen show of the live relay model: the entries
// with previews and unread counts, the messages and reactions of any entry, authors' labels, and
// sending and reacting by entry id. It also marks the viewed conversation read, follows the
// profiles and presence of the people shown, and keeps the built-in agent's seed mapping.
import { useCallback, useEffect, useMemo, useState } from "react";
import { buildSidebarEntries, sortBotEntries } from "./sidebarEntries";
import { applyBotProfile } from "./botProfiles";
import { isSidebarRowHidden } from "./sidebarRows";
import { LEGACY_SEED_BOT_ID, PLATFORM_BOT_ID, isHex64 } from "./agentIdentity";
import { allSidebarSeedAndLocalEntries } from "./localChannels";
import { followedProfilePubkeys, type RosterMember } from "./memberLabels";
import { nowSeconds } from "./unread";
import type { ConversationEntry } from "./conversationEntry";
import {
  decorateEntries,
  defaultChannelId as firstStreamId,
  getChannelEntry,
  getChannelMessages,
  getChannelReactions,
  inboxItems as inboxOf,
  isEntryActive,
  readConversationIds,
  resolveActiveRelayId,
  resolveAuthorLabel,
  resolveRelayChannelId,
  type ConversationScope,
  type InboxItem,
} from "./conversations";
import { sendChannelMessage, toggleChannelReaction, type SendContext } from "./conversationSend";
import type { MediaAttachment, RelayMessage, RelayReaction } from "./events";
import { advanceReadCursors, markReadAheadMessages, readCursorBound, splitAtReadBound, useReadCursors } from "./readCursors";
import type { CommunityRelay } from "./relayModel";
import { relayHostOf } from "./relayUrls";
import { readSeedRelayChannelMap, seedRelayChannel, setSeedRelayChannel } from "./seedRelayChannels";
import type { SignedEvent } from "../platform/identity";

export interface Conversations {
  /** The demo seed is not part of the system. */
  seedEnabled: false;
  streamEntries: ConversationEntry[];
  peopleEntries: ConversationEntry[];
  botEntries: ConversationEntry[];
  /** Every entry, before decoration. */
  allEntries: ConversationEntry[];
  getChannelEntry(id: string | null | undefined): ConversationEntry | undefined;
  getChannelMessages(id: string | null | undefined): readonly RelayMessage[];
  getChannelReactions(id: string | null | undefined): readonly RelayReaction[];
  sendChannelMessage(id: string, text: string, attachments?: readonly MediaAttachment[], extraTags?: readonly string[][]): Promise<SignedEvent | undefined>;
  toggleChannelReaction(id: string, message: { id: string; pubkey?: string }, emoji?: string): Promise<void>;
  resolveAuthorLabel(key: string, ownKey?: string | null): string;
  resolveRelayChannelId(id: string | null | undefined): string | undefined;
  resolveActiveRelayId(id: string | null | undefined): string | undefined;
  isEntryActive(entry: Pick<ConversationEntry, "id">, activeId: string | null | undefined): boolean;
  /** The first stream's id, else "seed-general". */
  defaultChannelId: string;
  inboxItems: InboxItem[];
}

const EMPTY_MESSAGES: readonly RelayMessage[] = [];

function byKind(entries: readonly ConversationEntry[]): ConversationEntry[] {
  const rank = { stream: 0, person: 1, bot: 2 } as const;
  return [...entries].sort((a, b) => rank[a.kind] - rank[b.kind]);
}

/** The offline channels as entries, without a preview. */
function offlineEntries(): ConversationEntry[] {
  return allSidebarSeedAndLocalEntries().map((channel) => {
    const entry: ConversationEntry = { ...channel };
    delete entry.lastMessagePreview;
    return entry;
  });
}

/**
 * The implicit cut-off: messages up to it count as read where no cursor exists. It is the moment
 * the relay first reached "connected" for the tenant URL (the hook's start until then); another
 * tenant URL starts anew.
 */
function useImplicitCutoff(tenantUrl: string, connected: boolean): number {
  const [cutoff, setCutoff] = useState(() => ({ tenantUrl, connected, at: nowSeconds() }));
  // Adjusted while rendering (not in an effect), so no render ever counts against the old cut-off.
  if (cutoff.tenantUrl !== tenantUrl || (connected && !cutoff.connected)) {
    const next = { tenantUrl, connected, at: nowSeconds() };
    setCutoff(next);
    return next.at;
  }
  return cutoff.at;
}

export function useConversations(
  relay: CommunityRelay,
  refreshCounter: number,
  directoryMembers: readonly RosterMember[] | null | undefined,
  tenantUrl: string,
  ownDisplayName: string | null | undefined,
  viewedId?: string | null,
): Conversations {
  const connected = relay.connectionState === "connected";
  const { channels, channelMembers, userProfiles, presenceByPubkey, publicKey, communityMembers } = relay;
  const host = tenantUrl ? relayHostOf(tenantUrl) : "";
  const { lastReadMap, documentVisible } = useReadCursors(publicKey, host);
  const implicitCutoff = useImplicitCutoff(tenantUrl, connected);

  const allEntries = useMemo(() => {
    void refreshCounter;
    const built = buildSidebarEntries(channels, {
      connected,
      selfPubkey: publicKey,
      channelMembers,
      directoryMembers: directoryMembers ?? undefined,
      userProfiles,
      presenceByPubkey,
    });
    if (connected || channels.length > 0 || channelMembers.size > 0) return built;
    return byKind([...built, ...offlineEntries()]);
  }, [channels, connected, publicKey, channelMembers, directoryMembers, userProfiles, presenceByPubkey, refreshCounter]);

  const scope = useMemo<ConversationScope>(() => {
    void refreshCounter;
    return {
      relay,
      entries: allEntries,
      seedMap: readSeedRelayChannelMap(),
      tenantUrl,
      directoryMembers: directoryMembers ?? null,
      ownDisplayName: ownDisplayName ?? null,
      viewedId: viewedId ?? null,
    };
  }, [relay, allEntries, tenantUrl, directoryMembers, ownDisplayName, viewedId, refreshCounter]);

  const lists = useMemo(() => {
    const decorated = decorateEntries(
      scope,
      allEntries.filter((entry) => !isSidebarRowHidden(entry.id)),
      { lastReadMap, documentVisible, implicitCutoff },
    );
    const of = (kind: ConversationEntry["kind"]) => decorated.filter((entry) => entry.kind === kind);
    return {
      streamEntries: of("stream"),
      peopleEntries: of("person"),
      botEntries: sortBotEntries(of("bot").map((entry) => applyBotProfile(entry))),
    };
  }, [scope, allEntries, lastReadMap, documentVisible, implicitCutoff]);

  // Reading: the viewed conversation's cursors move to its newest message while it is on screen.
  // Only what reading depends on re-runs it (not every change of the relay model): with no message
  // to go by, every re-run would move the cursor to a later "now" and tell the directory again.
  const viewedMessages = useMemo(() => (viewedId ? getChannelMessages(scope, viewedId) : EMPTY_MESSAGES), [scope, viewedId]);
  // A message dated past the read bound (now plus five minutes) moves no cursor: it is marked read
  // on its own, and the cursor goes to the newest message dated within the bound.
  const { newest: newestViewed, ahead: aheadViewed } = useMemo(() => splitAtReadBound(viewedMessages, readCursorBound()), [viewedMessages]);
  const readIds = useMemo(() => (viewedId ? readConversationIds(scope, viewedId).join("\n") : ""), [scope, viewedId]);
  useEffect(() => {
    void allEntries;
    if (readIds === "" || !documentVisible) return;
    markReadAheadMessages(aheadViewed);
    advanceReadCursors(publicKey, host, readIds.split("\n"), newestViewed ?? nowSeconds());
  }, [readIds, newestViewed, aheadViewed, viewedMessages.length, publicKey, host, allEntries, documentVisible]);

  // Profiles of everyone the member may see named; presence of the people listed.
  const { subscribeProfiles, subscribePresence } = relay;
  const followed = useMemo(
    () => followedProfilePubkeys(publicKey, communityMembers, channelMembers, directoryMembers ?? []).sort().join(","),
    [publicKey, communityMembers, channelMembers, directoryMembers],
  );
  useEffect(() => {
    if (connected && followed !== "") subscribeProfiles(followed.split(","));
  }, [connected, followed, subscribeProfiles]);
  const present = useMemo(
    () =>
      [...new Set(lists.peopleEntries.filter((entry) => isHex64(entry.name)).map((entry) => entry.name.trim().toLowerCase()))]
        .sort()
        .join(","),
    [lists.peopleEntries],
  );
  useEffect(() => {
    if (connected && present !== "") subscribePresence(present.split(","));
  }, [connected, present, subscribePresence]);

  // While connected, the seed bot's placeholder follows the entry of the default seed bot's name.
  useEffect(() => {
    if (!connected) return;
    for (const entry of allEntries) {
      if (entry.kind !== "bot" || entry.id.startsWith("seed-") || entry.name !== PLATFORM_BOT_ID) continue;
      if (seedRelayChannel(LEGACY_SEED_BOT_ID) !== entry.id) setSeedRelayChannel(LEGACY_SEED_BOT_ID, entry.id);
    }
  }, [connected, allEntries]);

  const sendContext = useMemo<SendContext>(
    () => ({ relay, scope: () => ({ ...scope, seedMap: readSeedRelayChannelMap() }) }),
    [relay, scope],
  );
  const send = useCallback<Conversations["sendChannelMessage"]>(
    (id, text, attachments, extraTags) => sendChannelMessage(sendContext, id, text, attachments, extraTags),
    [sendContext],
  );
  const react = useCallback<Conversations["toggleChannelReaction"]>(
    (id, message, emoji) => toggleChannelReaction(sendContext, id, message, emoji),
    [sendContext],
  );

  const visible = useMemo(() => [...lists.streamEntries, ...lists.peopleEntries, ...lists.botEntries], [lists]);
  const inboxItems = useMemo(() => inboxOf(scope, visible), [scope, visible]);

  return useMemo<Conversations>(
    () => ({
      seedEnabled: false,
      ...lists,
      allEntries,
      getChannelEntry: (id) => getChannelEntry(scope, id),
      getChannelMessages: (id) => getChannelMessages(scope, id),
      getChannelReactions: (id) => getChannelReactions(scope, id),
      sendChannelMessage: send,
      toggleChannelReaction: react,
      resolveAuthorLabel: (key, ownKey) => resolveAuthorLabel(scope, key, ownKey),
      resolveRelayChannelId: (id) => resolveRelayChannelId(scope, id),
      resolveActiveRelayId: (id) => resolveActiveRelayId(scope, id),
      isEntryActive: (entry, activeId) => isEntryActive(scope, entry, activeId),
      defaultChannelId: firstStreamId(lists.streamEntries),
      inboxItems,
    }),
    [lists, allEntries, scope, send, react, inboxItems],
  );
}
