// The chat actions the view calls: each goes through the current relay client, and what it
// changes in the model once the relay took it (the member's own message, a new channel, a join, a
// direct channel, a reaction, the profile) goes in only while that client is still the current one,
// after the listing events queued before it.

import { isRemoteTenant } from "../platform/serviceConfig";
import { findDmChannelWith } from "./channels";
import { messageFromEvent, type ChannelVisibility, type RelayChannel, type RelayReaction } from "./events";
import { parseProfileContent } from "./memberLabels";
import { RelayNotSentError, type DmChannelFinder } from "./relayClient";
import { randomChannelId } from "./relayHelpers";
import { applyQueuedListing, failConnect, type ModelContext } from "./relayModelSession";
import {
  CHAT_NOT_READY,
  DEFAULT_CHANNEL_ABOUT,
  DEFAULT_CHANNEL_NAME,
  NO_ACTIVE_CHANNEL,
  NO_CHANNEL,
  NO_REACTION,
  lower,
  type ClientSession,
  type CommunityRelayActions,
} from "./relayModelTypes";
import { localChannelRecord, mergeChannelRecord } from "./tags";

export function makeActions(ctx: ModelContext): CommunityRelayActions {
  const { store, rows } = ctx;
  /** The default channel's runs, one at a time. */
  let defaultRun: Promise<unknown> = Promise.resolve();

  /** The client, when the model has one; the action fails with the text otherwise. */
  const requireSession = (text: string, needKey = false): { session: ClientSession; pubkey: string } => {
    applyQueuedListing(ctx);
    const session = ctx.current();
    if (!session || (needKey && store.data.publicKey === null)) throw new Error(text);
    return { session, pubkey: store.data.publicKey ?? session.pubkey };
  };

  /** Runs a change for the session only while it is still the current one. */
  const whileCurrent = (session: ClientSession, change: () => void): void => {
    if (ctx.current() !== session) return;
    store.transact(() => {
      rows.applyListing(session.listing.splice(0));
      change();
    });
    ctx.afterChange();
  };

  const sendMessageToChannel = async (channelId: string, text: string, extraTags: string[][] = []) => {
    const session = ctx.current();
    if (!session || !channelId) throw new RelayNotSentError(NO_CHANNEL);
    const content = text.trim();
    if (content === "" && extraTags.length === 0) return undefined;
    const event = await session.client.sendMessage(channelId, content, extraTags);
    const message = messageFromEvent(event);
    if (!message) return event;
    whileCurrent(session, () => {
      // The member's own message goes in at once, with anything still queued before it.
      session.cancelFrame?.();
      session.cancelFrame = null;
      session.queue.push(message);
      rows.applyBatch(session.queue.splice(0));
    });
    return event;
  };

  const createChannel = async (name: string, about?: string, visibility: ChannelVisibility = "open") => {
    const { session, pubkey } = requireSession(CHAT_NOT_READY, true);
    const id = randomChannelId();
    await session.client.createChannel(id, name, about, visibility);
    await session.client.joinChannel(id, pubkey, "owner");
    whileCurrent(session, () => {
      rows.addMember(id, pubkey);
      const known = store.data.channels.find((c) => c.id === id);
      rows.storeChannel(mergeChannelRecord(known, localChannelRecord(id, name, about, visibility, pubkey)), true);
      rows.setActive(id);
    });
    return id;
  };

  const joinChannelMember = async (channelId: string, pubkey: string) => {
    const { session } = requireSession(CHAT_NOT_READY);
    await session.client.joinChannel(channelId, pubkey, "member");
    whileCurrent(session, () => rows.addMember(channelId, pubkey));
  };

  const runDefaultChannel = async (): Promise<string | undefined> => {
    applyQueuedListing(ctx);
    const session = ctx.current();
    const d = store.data;
    if (!session || isRemoteTenant(session.tenantUrl) || !session.listed || d.channels.length > 0) return undefined;
    return createChannel(DEFAULT_CHANNEL_NAME, DEFAULT_CHANNEL_ABOUT, "open");
  };

  const ensureMemberDm = async (peer: string) => {
    const { session, pubkey } = requireSession(CHAT_NOT_READY, true);
    const own = lower(pubkey);
    const other = lower(peer);
    const finder: DmChannelFinder = () => {
      applyQueuedListing(ctx);
      return findDmChannelWith(store.data.channels, store.data.channelMembers, own, other);
    };
    const known = finder() as string | undefined;
    if (known !== undefined) return known;
    const id = await session.client.openDm(other, finder);
    whileCurrent(session, () => {
      rows.addMember(id, own);
      rows.addMember(id, other);
      const existing = store.data.channels.find((c) => c.id === id);
      const knownName = existing?.name.trim() ?? "";
      const name = knownName === "" || knownName.toLowerCase() === "dm" ? `dm-${other.slice(0, 8)}` : existing!.name;
      const record: RelayChannel = { id, name, visibility: "private", channelType: "dm" };
      if (existing?.about !== undefined) record.about = existing.about;
      rows.replaceChannel(record);
    });
    return id;
  };

  return {
    setActiveChannelId: (channelId) => {
      store.transact(() => rows.setActive(channelId));
      ctx.afterChange();
    },
    sendMessageToChannel,
    sendMessage: (text) => {
      const active = store.data.activeChannelId;
      if (active === null) return Promise.reject(new Error(NO_ACTIVE_CHANNEL));
      return sendMessageToChannel(active, text);
    },
    sendReaction: async (channelId, targetId, targetAuthor, emoji = "+") => {
      const session = ctx.current();
      if (!session || !channelId || !targetId) throw new Error(NO_CHANNEL);
      const tags = targetAuthor ? [["p", targetAuthor]] : [];
      const event = await session.client.sendReaction(channelId, targetId, tags, emoji);
      const reaction: RelayReaction = {
        id: event.id,
        channelId,
        pubkey: event.pubkey,
        content: event.content === "" ? "+" : event.content,
        createdAt: event.created_at,
        targetEventId: targetId,
      };
      whileCurrent(session, () => rows.addReaction(reaction));
      return event;
    },
    deleteReaction: async (channelId, reactionId) => {
      const session = ctx.current();
      if (!session || !reactionId) throw new Error(NO_REACTION);
      await session.client.deleteEvent(reactionId, channelId);
      whileCurrent(session, () => {
        const list = store.data.reactionsByChannel.get(channelId);
        if (list?.some((r) => r.id === reactionId)) rows.putReactions(channelId, list.filter((r) => r.id !== reactionId));
      });
    },
    createChannel,
    joinChannelMember,
    leaveChannel: async (channelId) => {
      const { session, pubkey } = requireSession(CHAT_NOT_READY, true);
      await session.client.leaveChannel(channelId, pubkey);
      whileCurrent(session, () => {
        const index = store.data.channels.findIndex((c) => c.id === channelId);
        if (index >= 0) store.channelsW().splice(index, 1);
        if (store.data.channelMembers.has(channelId)) store.mapW("channelMembers").delete(channelId);
        if (store.data.activeChannelId === channelId) rows.setActive(null);
      });
    },
    ensureDefaultChannel: () => {
      // One run at a time: a call made while one runs waits for it, then looks again.
      const run = defaultRun.then(runDefaultChannel);
      defaultRun = run.catch(() => undefined);
      return run;
    },
    ensureMemberDm,
    openDm: ensureMemberDm,
    subscribeProfiles: (pubkeys) => {
      const session = ctx.current();
      if (session && pubkeys.length > 0) session.client.subscribeProfiles(pubkeys);
    },
    subscribePresence: (pubkeys) => {
      try {
        ctx.current()?.client.subscribePresence(pubkeys);
      } catch {
        // Not connected: presence comes with the next subscription.
      }
    },
    publishPresence: async (status) => {
      const session = ctx.current();
      if (session) await session.client.publishPresence(status);
    },
    fetchProfile: async (pubkey) => {
      const session = ctx.current();
      if (!session) return null;
      const content = await session.client.fetchProfile(pubkey);
      return content === null ? null : (parseProfileContent(content) ?? null);
    },
    publishProfile: async (profile) => {
      const { session, pubkey } = requireSession(CHAT_NOT_READY);
      await session.client.publishProfile(profile);
      const parsed = parseProfileContent(JSON.stringify(profile));
      whileCurrent(session, () => {
        if (parsed) rows.putProfile(lower(pubkey), parsed);
      });
    },
    reconnect: async () => {
      const session = ctx.current();
      if (!session) return;
      try {
        await session.client.connect();
      } catch (error) {
        if (ctx.current() === session) failConnect(ctx, error);
      }
    },
  };
}
