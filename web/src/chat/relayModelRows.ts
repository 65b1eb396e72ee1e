// The chat's rows in the model and how each kind of news changes them: channel records (a channel
// known only by its members has a stand-in record until its own comes), channel and community
// members, messages merged per channel, reactions, profiles, the open channel, and the snapshot a
// community's rows are saved to and restored from.

import { putCommunitySnapshot, type CommunitySnapshot } from "./community/snapshots";
import type { Presence, PresenceStatus, RelayChannel, RelayMessage, RelayReaction } from "./events";
import type { MemberProfile } from "./memberLabels";
import { groupByChannel, mergeMessages } from "./messageBatch";
import type { ModelStore } from "./relayModelStore";
import { lower, sameChannel, sameProfile, type ClientSession, type ListingEntry } from "./relayModelTypes";
import { mergeChannelRecord } from "./tags";

export class ChatRows {
  /** Channels whose record is the stand-in `onMember` made; the first real record replaces it. */
  private readonly placeholderChannels = new Set<string>();

  constructor(private readonly store: ModelStore) {}

  /** The data was emptied: no record is a stand-in any more. */
  forgetPlaceholders(): void {
    this.placeholderChannels.clear();
  }

  /** The client's rows are saved under its own key (when it knows any channel). */
  saveSnapshot(session: ClientSession): void {
    const d = this.store.data;
    if (session.sessionKey === null || d.channels.length === 0) return;
    const presence = new Map<string, Presence>();
    for (const [pubkey, status] of d.presenceByPubkey) presence.set(pubkey, { pubkey, status });
    putCommunitySnapshot({
      sessionKey: session.sessionKey,
      channels: d.channels as RelayChannel[],
      channelMembers: d.channelMembers as Map<string, Set<string>>,
      communityMembers: d.communityMembers as Set<string>,
      messagesByChannel: d.messagesByChannel as Map<string, RelayMessage[]>,
      reactionsByChannel: d.reactionsByChannel as Map<string, RelayReaction[]>,
      userProfiles: d.userProfiles as Map<string, unknown>,
      presenceByPubkey: presence,
      activeChannelId: d.activeChannelId,
    });
  }

  /** The snapshot's rows become the model's (the snapshot is a private copy already). */
  applySnapshot(snapshot: CommunitySnapshot): void {
    const profiles = new Map<string, MemberProfile>();
    for (const [key, value] of snapshot.userProfiles) {
      if (typeof value === "object" && value !== null) profiles.set(key, value as MemberProfile);
    }
    const presence = new Map<string, PresenceStatus>();
    for (const [key, value] of snapshot.presenceByPubkey) presence.set(key, value.status);
    const active = snapshot.activeChannelId;
    const store = this.store;
    store.set("channels", snapshot.channels);
    store.set("channelMembers", snapshot.channelMembers);
    store.set("communityMembers", snapshot.communityMembers);
    store.set("messagesByChannel", snapshot.messagesByChannel);
    store.set("reactionsByChannel", snapshot.reactionsByChannel);
    store.set("userProfiles", profiles);
    store.set("presenceByPubkey", presence);
    store.set("activeChannelId", active);
    store.set("messages", active === null ? [] : (snapshot.messagesByChannel.get(active) ?? []));
    store.set("reactions", active === null ? [] : (snapshot.reactionsByChannel.get(active) ?? []));
    this.placeholderChannels.clear();
  }

  /** Listing records, channel members (a channel not listed yet gets a stand-in record) and community members. */
  applyListing(entries: readonly ListingEntry[]): void {
    if (entries.length === 0) return;
    const store = this.store;
    let listed: Set<string> | null = null;
    for (const entry of entries) {
      if (entry.kind === "channel") {
        this.storeChannel(entry.channel, false);
        listed?.add(entry.channel.id);
      } else if (entry.kind === "member") {
        listed ??= new Set(store.data.channels.map((c) => c.id));
        if (!listed.has(entry.channelId)) {
          store.channelsW().push({ id: entry.channelId, name: "DM", visibility: "private", channelType: "dm" });
          this.placeholderChannels.add(entry.channelId);
          listed.add(entry.channelId);
        }
        this.addMember(entry.channelId, entry.pubkey);
      } else {
        const key = lower(entry.pubkey);
        if (key && !store.data.communityMembers.has(key)) store.setW("communityMembers").add(key);
      }
    }
  }

  storeChannel(channel: RelayChannel, fromPage: boolean): void {
    const store = this.store;
    const channels = store.data.channels;
    const index = channels.findIndex((c) => c.id === channel.id);
    if (index < 0) {
      store.channelsW().push(fromPage ? channel : mergeChannelRecord(undefined, channel));
      return;
    }
    const known = channels[index]!;
    const placeholder = this.placeholderChannels.delete(channel.id);
    const next = mergeChannelRecord(placeholder ? undefined : known, channel);
    if (sameChannel(known, next)) return;
    store.channelsW()[index] = next;
  }

  /** Puts the record in the channel's place (or adds it) unless the known one is the same. */
  replaceChannel(record: RelayChannel): void {
    const store = this.store;
    const index = store.data.channels.findIndex((c) => c.id === record.id);
    if (index < 0) store.channelsW().push(record);
    else if (!sameChannel(store.data.channels[index]!, record)) store.channelsW()[index] = record;
  }

  addMember(channelId: string, pubkey: string): void {
    const key = lower(pubkey);
    if (!key || this.store.data.channelMembers.get(channelId)?.has(key)) return;
    this.store.memberSetW(channelId).add(key);
  }

  putReactions(channelId: string, list: RelayReaction[]): void {
    this.store.mapW("reactionsByChannel").set(channelId, list);
    if (channelId === this.store.data.activeChannelId) this.store.set("reactions", list);
  }

  /** Adds the reaction to its channel's list unless the list has it already. */
  addReaction(reaction: RelayReaction): void {
    const list = this.store.data.reactionsByChannel.get(reaction.channelId) ?? [];
    if (list.some((r) => r.id === reaction.id)) return;
    this.putReactions(reaction.channelId, [...list, reaction]);
  }

  /** The key's profile, unless it is the one known already. */
  putProfile(key: string, profile: MemberProfile): void {
    if (sameProfile(this.store.data.userProfiles.get(key), profile)) return;
    this.store.mapW("userProfiles").set(key, profile);
  }

  /** Merges the messages into their channels' lists; the active channel shows them once its history is ready. */
  applyBatch(batch: readonly RelayMessage[]): void {
    if (batch.length === 0) return;
    const store = this.store;
    const byChannel = store.data.messagesByChannel;
    for (const [channelId, incoming] of groupByChannel(batch)) {
      const list = byChannel.get(channelId) ?? [];
      const merged = mergeMessages(list, incoming);
      if (merged === list) continue;
      store.mapW("messagesByChannel").set(channelId, merged);
      if (channelId === store.data.activeChannelId && store.data.transcriptReadyChannelIds.has(channelId)) {
        store.set("messages", merged);
      }
    }
  }

  setActive(channelId: string | null): void {
    const store = this.store;
    const d = store.data;
    if (d.activeChannelId === channelId) return;
    store.set("activeChannelId", channelId);
    const ready = channelId !== null && d.transcriptReadyChannelIds.has(channelId);
    store.set("messages", ready ? (d.messagesByChannel.get(channelId) ?? []) : []);
    store.set("reactions", channelId === null ? [] : (d.reactionsByChannel.get(channelId) ?? []));
    store.set("messagesLoading", channelId !== null && !ready);
  }
}
