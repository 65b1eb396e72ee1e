// Keeping the relay client in step with what the member looks at: after every change the open
// channel's history is asked first, then the memberships and the community's members, then the
// inbox of every known channel once the listing has ended; and once a real listing is in, the
// member joins the default channel (or it is made, on a community with none).

import { isInternalChannelName } from "./sidebarEntries";
import type { ModelContext } from "./relayModelSession";
import { DEFAULT_CHANNEL_ATTEMPTS, DEFAULT_CHANNEL_NAME, type ClientSession, type CommunityRelayActions } from "./relayModelTypes";

/** Keeps the client's subscriptions in step after every change, then tries the default channel. */
export function keepInStep(ctx: ModelContext, actions: CommunityRelayActions): void {
  const session = ctx.current();
  if (!session) return;
  ctx.store.transact(() => syncSubscriptions(ctx, session));
  maybeDefaultChannel(ctx, session, actions);
}

function syncSubscriptions(ctx: ModelContext, session: ClientSession): void {
  const { store } = ctx;
  const d = store.data;
  const client = session.client;
  const connected = d.connectionState === "connected";
  const attempt = (call: () => void): void => {
    try {
      call();
    } catch {
      // Not connected after all: the next connection's state change subscribes again.
    }
  };
  // The open channel's history first, so a big community shows it before anything else.
  const messagesKey = `${d.connectionState}\n${d.activeChannelId ?? ""}`;
  if (messagesKey !== session.messagesKey) {
    session.messagesKey = messagesKey;
    if (session.messagesOpen) {
      session.messagesOpen = false;
      attempt(() => client.unsubscribeMessages());
    }
    const active = d.activeChannelId;
    if (connected && active !== null) {
      const ready = d.transcriptReadyChannelIds.has(active);
      store.set("messages", ready ? (d.messagesByChannel.get(active) ?? []) : []);
      store.set("reactions", d.reactionsByChannel.get(active) ?? []);
      store.set("messagesLoading", !ready);
      session.messagesOpen = true;
      attempt(() => client.subscribeMessages(active));
    }
  }
  // Membership and the community's members (up to 1,500 events) come after the open channel's
  // history request too: on a first connection that means after the listing's end.
  const membershipKey = connected && (session.messagesOpen || !d.channelsLoading) ? d.publicKey : null;
  if (membershipKey !== session.membershipKey) {
    session.membershipKey = membershipKey;
    if (membershipKey !== null) {
      attempt(() => client.subscribeMembership(membershipKey));
      attempt(() => client.subscribeCommunityMembers());
    }
  }
  // The inbox waits for the channel listing's end, so the open channel's history goes first.
  if (!connected || d.channelsLoading) {
    session.inboxChannels = null;
    session.inboxMembers = null;
  } else if (session.inboxChannels !== d.channels || session.inboxMembers !== d.channelMembers) {
    // Kept to compare with later ones: a change copies them first.
    session.inboxChannels = store.seal(d.channels);
    session.inboxMembers = store.seal(d.channelMembers);
    const ids = new Set<string>();
    for (const channel of d.channels) ids.add(channel.id);
    for (const id of d.channelMembers.keys()) ids.add(id);
    attempt(() => client.syncInboxSubscriptions([...ids]));
  }
}

function maybeDefaultChannel(ctx: ModelContext, session: ClientSession, actions: CommunityRelayActions): void {
  const d = ctx.store.data;
  if (session.defaultDone || session.defaultRunning || session.defaultFailures >= DEFAULT_CHANNEL_ATTEMPTS) return;
  // Queued listing events first: the frame that applies them looks again.
  if (session.listing.length > 0) return;
  // Only after a real listing: before it, "no channel known" says nothing about the relay.
  if (d.connectionState !== "connected" || d.publicKey === null || !session.listed) return;
  if (session.defaultFailedFor !== null && session.defaultFailedFor === d.channels) return;
  session.defaultRunning = true;
  const inputs = ctx.store.seal(d.channels);
  const open = d.channels.filter((c) => c.visibility !== "private");
  let run: Promise<unknown>;
  if (open.length === 0) {
    run = actions.ensureDefaultChannel();
  } else {
    const general = open.find((c) => c.name.trim().toLowerCase() === DEFAULT_CHANNEL_NAME);
    const pick = general ?? open.find((c) => !isInternalChannelName(c.name));
    run = pick ? actions.joinChannelMember(pick.id, d.publicKey) : Promise.resolve();
  }
  run.then(
    () => {
      session.defaultRunning = false;
      session.defaultDone = true;
    },
    () => {
      session.defaultRunning = false;
      session.defaultFailures += 1;
      session.defaultFailedFor = inputs;
      // Tried again on the next change of the channel list, while attempts remain.
    },
  );
}
