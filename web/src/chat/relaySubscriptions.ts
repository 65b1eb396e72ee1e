// The client's fixed family of named subscriptions on the current connection, besides the channel
// listing: the inbox of each known channel, a channel's metadata, the member's memberships, the
// community's members, the open channel's messages (with their time limit), profiles, presence and
// one-off profile fetches. It says what their EOSE and CLOSED frames mean; a new connection starts
// them afresh.

import {
  KIND_AGENT_TOKEN,
  KIND_CHAT_MESSAGE,
  KIND_DELETION,
  KIND_GROUP_MEMBER_ADDED,
  KIND_GROUP_MEMBERS,
  KIND_GROUP_METADATA,
  KIND_MEMBERSHIP_NOTICE,
  KIND_MESSAGE_EDIT,
  KIND_PRESENCE,
  KIND_PRESENCE_SNAPSHOT,
  KIND_PROFILE,
  KIND_REACTION,
  type RelayEvent,
} from "./events";
import type { ChannelListing } from "./relayListing";
import {
  MAX_AUTHORS_PER_REQUEST,
  MESSAGES_EOSE_TIMEOUT_MS,
  PROFILE_FETCH_TIMEOUT_MS,
  SUB_CHANNEL_META,
  SUB_COMMUNITY_MEMBERS,
  SUB_INBOX,
  SUB_MEMBERSHIP,
  SUB_MESSAGES,
  SUB_PRESENCE_LIVE,
  SUB_PRESENCE_SNAPSHOT,
  SUB_PROFILE_ONE,
  SUB_PROFILES,
  clearTimer,
  messageSubscriptionId,
  type Emit,
  type FrameSender,
  type Timer,
} from "./relayProtocol";

interface ProfileFetch {
  pubkey: string;
  settle(content: string | null): void;
  newest: number;
  content: string | null;
}

function uniqueKeys(keys: readonly string[]): string[] {
  const seen = new Set<string>();
  for (const key of keys) {
    const lower = key.toLowerCase();
    if (lower) seen.add(lower);
  }
  return [...seen];
}

export class RelaySubscriptions {
  private inboxChannelIds = new Set<string>();
  private readonly metadataChannelIds = new Set<string>();
  private activeMessagesChannelId: string | null = null;
  private messagesEoseTimer: Timer | null = null;
  private readonly messagesEoseDeadline = new Map<string, number>();
  private readonly profileAuthors = new Set<string>();
  private presenceAuthors: string[] = [];
  private profileFetchSeq = 0;
  private readonly profileFetches = new Map<string, ProfileFetch>();

  constructor(
    private readonly sender: FrameSender,
    private readonly listing: ChannelListing,
    private readonly emit: Emit,
  ) {}

  /** A new connection (or none): nothing is subscribed on it yet. */
  reset(): void {
    this.inboxChannelIds = new Set();
    this.metadataChannelIds.clear();
    this.activeMessagesChannelId = null;
    clearTimer(this.messagesEoseTimer);
    this.messagesEoseTimer = null;
    this.profileAuthors.clear();
    this.listing.reset();
  }

  /** The socket is gone: each profile fetch under way gives nothing. */
  settleProfileFetches(): void {
    for (const fetch of [...this.profileFetches.values()]) fetch.settle(null);
  }

  /** Makes the open inbox subscriptions those of exactly these channels. */
  syncInbox(channelIds: readonly string[]): void {
    this.listing.flushRequest();
    const wanted = new Set(channelIds.filter((id) => id !== ""));
    for (const id of this.inboxChannelIds) {
      if (!wanted.has(id)) this.sender.trySend(["CLOSE", SUB_INBOX + id]);
    }
    const kept = new Set<string>();
    for (const id of wanted) {
      if (this.inboxChannelIds.has(id)) kept.add(id);
      else if (this.sender.trySend(["REQ", SUB_INBOX + id, { kinds: [KIND_CHAT_MESSAGE], "#h": [id], limit: 50 }])) kept.add(id);
    }
    this.inboxChannelIds = kept;
  }

  /** Requests a channel's metadata, once per connection. */
  subscribeChannelMetadata(channelId: string): void {
    const id = channelId.trim();
    if (!id || this.metadataChannelIds.has(id)) return;
    const filter = { kinds: [KIND_GROUP_METADATA, KIND_GROUP_MEMBERS], "#d": [id], limit: 2 };
    if (this.sender.trySend(["REQ", SUB_CHANNEL_META + id, filter])) this.metadataChannelIds.add(id);
  }

  /** Requests the membership events that name this key. */
  subscribeMembership(pubkey: string): void {
    const filter = { kinds: [KIND_GROUP_MEMBER_ADDED, KIND_MEMBERSHIP_NOTICE], "#p": [pubkey.toLowerCase()], limit: 500 };
    this.sender.send(["REQ", SUB_MEMBERSHIP, filter]);
  }

  /** Requests every member-add event of the community. */
  subscribeCommunityMembers(): void {
    this.sender.send(["REQ", SUB_COMMUNITY_MEMBERS, { kinds: [KIND_GROUP_MEMBER_ADDED], limit: 1000 }]);
  }

  /** Makes this channel the one with an open message subscription. */
  subscribeMessages(channelId: string): void {
    if (channelId === this.activeMessagesChannelId && this.sender.isOpen()) return;
    this.unsubscribeMessages();
    this.activeMessagesChannelId = channelId;
    this.armMessagesDeadline(channelId);
    const filter = {
      kinds: [KIND_CHAT_MESSAGE, KIND_REACTION, KIND_DELETION, KIND_MESSAGE_EDIT, KIND_AGENT_TOKEN],
      "#h": [channelId],
      limit: 200,
    };
    if (!this.sender.trySend(["REQ", messageSubscriptionId(channelId), filter])) {
      this.activeMessagesChannelId = null;
      clearTimer(this.messagesEoseTimer);
      this.messagesEoseTimer = null;
    }
  }

  // A channel subscribed again before its deadline keeps its first deadline.
  private armMessagesDeadline(channelId: string): void {
    const now = Date.now();
    let deadline = this.messagesEoseDeadline.get(channelId);
    if (deadline === undefined || deadline <= now) {
      deadline = now + MESSAGES_EOSE_TIMEOUT_MS;
      this.messagesEoseDeadline.set(channelId, deadline);
    }
    clearTimer(this.messagesEoseTimer);
    this.messagesEoseTimer = setTimeout(() => {
      this.messagesEoseTimer = null;
      this.messagesEoseDeadline.delete(channelId);
      if (this.activeMessagesChannelId === channelId) this.emit("onMessagesEose", channelId);
    }, deadline - now);
  }

  /** Closes the open message subscription. */
  unsubscribeMessages(): void {
    const channelId = this.activeMessagesChannelId;
    this.activeMessagesChannelId = null;
    clearTimer(this.messagesEoseTimer);
    this.messagesEoseTimer = null;
    if (channelId !== null) this.sender.trySend(["CLOSE", messageSubscriptionId(channelId)]);
  }

  /** Requests the profiles of keys not yet requested on this connection, 200 at a time. */
  subscribeProfiles(pubkeys: readonly string[]): void {
    const fresh = uniqueKeys(pubkeys).filter((key) => !this.profileAuthors.has(key));
    if (fresh.length === 0) return;
    const authors = fresh.slice(0, MAX_AUTHORS_PER_REQUEST);
    this.sender.send(["REQ", SUB_PROFILES, { kinds: [KIND_PROFILE], authors, limit: authors.length }]);
    for (const key of authors) this.profileAuthors.add(key);
  }

  /** Replaces the presence subscriptions by ones for these keys (the first 200). */
  subscribePresence(pubkeys: readonly string[]): void {
    const authors = uniqueKeys(pubkeys).slice(0, MAX_AUTHORS_PER_REQUEST);
    this.sender.send(["CLOSE", SUB_PRESENCE_LIVE]);
    this.sender.send(["CLOSE", SUB_PRESENCE_SNAPSHOT]);
    this.presenceAuthors = authors;
    if (authors.length === 0) return;
    this.sender.send(["REQ", SUB_PRESENCE_LIVE, { kinds: [KIND_PRESENCE], authors }]);
    this.sender.send(["REQ", SUB_PRESENCE_SNAPSHOT, { kinds: [KIND_PRESENCE_SNAPSHOT], authors, limit: authors.length }]);
  }

  /** The content of the key's newest profile event, or null. Never fails. */
  fetchProfile(pubkey: string, timeoutMs: number = PROFILE_FETCH_TIMEOUT_MS): Promise<string | null> {
    this.profileFetchSeq += 1;
    const id = SUB_PROFILE_ONE + this.profileFetchSeq;
    const key = pubkey.trim().toLowerCase();
    return new Promise<string | null>((resolve) => {
      const fetch: ProfileFetch = {
        pubkey: key,
        newest: 0,
        content: null,
        settle: (content) => {
          if (this.profileFetches.get(id) !== fetch) return;
          clearTimeout(timer);
          this.profileFetches.delete(id);
          this.sender.trySend(["CLOSE", id]);
          resolve(content);
        },
      };
      const timer = setTimeout(() => fetch.settle(null), timeoutMs);
      this.profileFetches.set(id, fetch);
      if (!this.sender.trySend(["REQ", id, { kinds: [KIND_PROFILE], authors: [key], limit: 1 }])) fetch.settle(null);
    });
  }

  /** True when the event belongs to a profile fetch (which keeps the newest profile); nobody else hears of it. */
  takeFetchedProfile(subscriptionId: string, event: RelayEvent): boolean {
    const fetch = this.profileFetches.get(subscriptionId);
    if (!fetch) return false;
    if (event.kind === KIND_PROFILE && event.created_at >= fetch.newest) {
      fetch.newest = event.created_at;
      fetch.content = event.content;
    }
    return true;
  }

  /** The relay's end of stored events of a subscription. */
  handleEose(id: string): void {
    const fetch = this.profileFetches.get(id);
    if (fetch) {
      fetch.settle(fetch.content);
      return;
    }
    if (this.listing.handleEose(id)) return;
    if (id === SUB_MEMBERSHIP) {
      this.emit("onMembersEose");
    } else if (id === SUB_COMMUNITY_MEMBERS) {
      this.emit("onCommunityMembersEose");
    } else if (id.startsWith(SUB_MESSAGES)) {
      const channelId = id.slice(SUB_MESSAGES.length);
      this.messagesEoseDeadline.delete(channelId);
      if (channelId === this.activeMessagesChannelId) {
        clearTimer(this.messagesEoseTimer);
        this.messagesEoseTimer = null;
      }
      this.emit("onMessagesEose", channelId);
    } else if (id === SUB_PRESENCE_SNAPSHOT) {
      this.emit("onPresenceSnapshotEose", [...this.presenceAuthors]);
    } else if (id.startsWith(SUB_CHANNEL_META)) {
      this.sender.trySend(["CLOSE", id]);
    }
  }

  /** The relay closed a subscription. */
  handleClosed(id: string, message: string): void {
    if (this.activeMessagesChannelId !== null && id === SUB_MESSAGES + this.activeMessagesChannelId) {
      clearTimer(this.messagesEoseTimer);
      this.messagesEoseTimer = null;
      this.activeMessagesChannelId = null;
    }
    if (id === SUB_PRESENCE_SNAPSHOT) this.emit("onPresenceSnapshotEose", [...this.presenceAuthors]);
    this.emit("onSubscriptionClosed", id, message);
  }
}
