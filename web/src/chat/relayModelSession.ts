// What one relay client reports, and when it goes in: the handlers the model gives the client
// check that it is still the current one; the channel listing, its members, the community's
// members and the messages wait in the client's queue and go in together at the next display
// frame. The listing's end and a change of the connection apply what waits first, so they see the
// events in the order the relay sent them.

import type { AgentToken, MessageEdit, Presence, RelayChannel, RelayMessage, RelayReaction } from "./events";
import { parseProfileContent } from "./memberLabels";
import { messageSubscriptionId, type RelayClientHandlers } from "./relayClient";
import { failureText } from "./relayProtocol";
import type { ChatRows } from "./relayModelRows";
import type { ModelStore } from "./relayModelStore";
import {
  DROPPED_FRAME_LOG_LIMIT,
  STREAM_END_SLACK_MS,
  lower,
  type ClientSession,
  type ListingEntry,
  type RelayClientPort,
  type RelayModelDeps,
} from "./relayModelTypes";

/** What the model's parts share: its services, store and rows, the current client, and keeping in step. */
export interface ModelContext {
  readonly deps: RelayModelDeps;
  readonly store: ModelStore;
  readonly rows: ChatRows;
  /** The current client's session; null when there is none. */
  current(): ClientSession | null;
  /** Keeps the current client's subscriptions in step after a change, then tries the default channel. */
  afterChange(): void;
}

/** A fresh session record for a client of this key and tenant (its client is set right after). */
export function newSession(sessionKey: string | null, tenantUrl: string, pubkey: string): ClientSession {
  return {
    client: undefined as unknown as RelayClientPort,
    sessionKey,
    tenantUrl,
    pubkey,
    queue: [],
    listing: [],
    cancelFrame: null,
    messagesKey: null,
    messagesOpen: false,
    membershipKey: null,
    inboxChannels: null,
    inboxMembers: null,
    listed: false,
    droppedFrames: 0,
    defaultDone: false,
    defaultRunning: false,
    defaultFailures: 0,
    defaultFailedFor: null,
  };
}

/** The connection attempt failed: the model says so and stops waiting for the listing. */
export function failConnect(ctx: ModelContext, error: unknown): void {
  const { store } = ctx;
  store.transact(() => {
    store.set("connectionState", "error");
    store.set("connectionDetail", failureText(error));
    store.set("channelsLoading", false);
  });
}

export function sessionHandlers(ctx: ModelContext, session: ClientSession): RelayClientHandlers {
  const { deps, store, rows } = ctx;
  // Every handler first checks that its client is still the model's.
  const live =
    <A extends unknown[]>(handler: (...args: A) => void) =>
    (...args: A): void => {
      if (ctx.current() !== session) return;
      store.transact(() => handler(...args));
      ctx.afterChange();
    };
  // The listing's end and a change of the connection apply the queued listing events first:
  // what they do depends on them (the open channel, the default channel, the subscriptions).
  const afterListing =
    <A extends unknown[]>(handler: (...args: A) => void) =>
    (...args: A): void => {
      if (ctx.current() !== session) return;
      store.transact(() => {
        rows.applyListing(session.listing.splice(0));
        handler(...args);
      });
      ctx.afterChange();
    };
  const queued = (entry: ListingEntry): void => {
    if (ctx.current() !== session) return;
    session.listing.push(entry);
    scheduleFrame(ctx, session);
  };
  return {
    onConnectionState: afterListing((state: string, detail?: string) => {
      store.set("connectionState", state);
      store.set("connectionDetail", detail);
      deps.recordBootPhase("relay", state);
      if (state === "error" || state === "disconnected") {
        store.set("channelsLoading", false);
        store.set("messagesLoading", false);
      }
    }),
    onChannel: (channel: RelayChannel) => queued({ kind: "channel", channel }),
    onMember: (channelId: string, pubkey: string) => queued({ kind: "member", channelId, pubkey }),
    onCommunityMember: (pubkey: string) => queued({ kind: "communityMember", pubkey }),
    onChannelsEose: afterListing(() => {
      session.listed = true;
      store.set("channelsLoading", false);
      const d = store.data;
      if (d.activeChannelId === null) {
        const first = d.channels.find((c) => c.visibility !== "private") ?? d.channels[0];
        if (first) rows.setActive(first.id);
      }
      rows.saveSnapshot(session);
    }),
    onAgentToken: live((token: AgentToken) => deps.appendAgentToken({ ...token, sessionKey: session.sessionKey })),
    onMessage: live((message: RelayMessage) => {
      endStreamFor(ctx, session, message);
      session.queue.push(message);
      scheduleFrame(ctx, session);
    }),
    onReaction: live((reaction: RelayReaction) => rows.addReaction(reaction)),
    onMessageEdit: live((edit: MessageEdit) => deps.addMessageEdit(edit)),
    onReactionDeleted: live((eventId: string, channelId: string | undefined, author: string) => {
      const by = lower(author ?? "");
      if (!by) return;
      const channels = channelId !== undefined ? [channelId] : [...store.data.reactionsByChannel.keys()];
      for (const id of channels) {
        const list = store.data.reactionsByChannel.get(id);
        if (!list) continue;
        const kept = list.filter((r) => !(r.id === eventId && lower(r.pubkey) === by));
        if (kept.length !== list.length) rows.putReactions(id, kept);
      }
    }),
    onMessagesEose: live((channelId: string) => {
      // The history is in the queue still: applied first, so it shows as one update.
      rows.applyBatch(session.queue.splice(0));
      if (session.listing.length === 0) {
        session.cancelFrame?.();
        session.cancelFrame = null;
      }
      if (!store.data.transcriptReadyChannelIds.has(channelId)) store.setW("transcriptReadyChannelIds").add(channelId);
      if (channelId === store.data.activeChannelId) {
        store.set("messages", [...(store.data.messagesByChannel.get(channelId) ?? [])]);
        store.set("messagesLoading", false);
      }
    }),
    onProfile: live((pubkey: string, content: string) => {
      const profile = parseProfileContent(content);
      const key = lower(pubkey);
      if (!profile || !key) return;
      rows.putProfile(key, profile);
    }),
    onPresence: live((presence: Presence) => {
      const key = lower(presence.pubkey);
      if (!key || store.data.presenceByPubkey.get(key) === presence.status) return;
      store.mapW("presenceByPubkey").set(key, presence.status);
    }),
    onPresenceSnapshotEose: live((keys: string[]) => {
      for (const raw of keys) {
        const key = lower(raw);
        if (key && !store.data.presenceByPubkey.has(key)) store.mapW("presenceByPubkey").set(key, "offline");
      }
    }),
    onSubscriptionClosed: live((subscriptionId: string) => {
      const active = store.data.activeChannelId;
      if (active !== null && subscriptionId === messageSubscriptionId(active)) store.set("messagesLoading", false);
    }),
    // Changes nothing in the model: the connection and its subscriptions go on.
    onFrameDropped: (reason: string) => {
      if (ctx.current() !== session || session.droppedFrames >= DROPPED_FRAME_LOG_LIMIT) return;
      session.droppedFrames += 1;
      const more = session.droppedFrames === DROPPED_FRAME_LOG_LIMIT ? " (later ones are not logged)" : "";
      deps.writeErrorLog(`--- ${new Date().toISOString()} ---\nchat: dropped a frame from ${session.tenantUrl}: ${reason}${more}\n`);
    },
  };
}

/** The client's queued events go in at the next frame. */
export function scheduleFrame(ctx: ModelContext, session: ClientSession): void {
  if (session.cancelFrame !== null) return;
  session.cancelFrame = ctx.deps.nextFrame(() => {
    session.cancelFrame = null;
    if (ctx.current() === session) drainSession(ctx);
  });
}

/** Applies everything the current client queued, then keeps its subscriptions in step. */
export function drainSession(ctx: ModelContext): void {
  const session = ctx.current();
  if (session === null || (session.listing.length === 0 && session.queue.length === 0)) return;
  session.cancelFrame?.();
  session.cancelFrame = null;
  ctx.store.transact(() => {
    ctx.rows.applyListing(session.listing.splice(0));
    ctx.rows.applyBatch(session.queue.splice(0));
  });
  ctx.afterChange();
}

/** Applies the current client's queued listing events now (before an action looks at the model). */
export function applyQueuedListing(ctx: ModelContext): void {
  const session = ctx.current();
  if (session === null || session.listing.length === 0) return;
  ctx.store.transact(() => ctx.rows.applyListing(session.listing.splice(0)));
}

/**
 * A message of the streaming agent in its channel ends the stream: when it carries the streamed
 * text, or when it was written after the stream began (a final text may differ from the tokens).
 */
function endStreamFor(ctx: ModelContext, session: ClientSession, message: RelayMessage): void {
  const stream = ctx.deps.getAgentStream();
  if (!stream || stream.channelId !== message.channelId || lower(stream.agentPubkey) !== lower(message.pubkey)) return;
  if (stream.sessionKey !== session.sessionKey) return;
  if (stream.text === message.content || message.createdAt * 1000 >= stream.startedAt - STREAM_END_SLACK_MS) {
    ctx.deps.clearAgentStream();
  }
}
