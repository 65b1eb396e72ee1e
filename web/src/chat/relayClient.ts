// The page's connection to the Nostr relay of one community: it opens the chat socket, logs in
// (NIP-42), keeps a fixed family of named subscriptions, publishes signed events and waits for the
// relay's OK, reconnects with back-off, and turns every relay frame into a call of one of its
// handlers. It keeps no chat model: the owner collects what the handlers report.
//
// The client puts its stages together: the socket and login (relayConnection), the frames in
// arrival order (relayFrames), what an event means (relayEventRouting), the channel listing
// (relayListing), the other subscriptions (relaySubscriptions) and publishing (relayPublish).

import type { SignedEvent } from "../platform/identity";
import { validateRelayEvent, type ChannelVisibility, type RelayEvent } from "./events";
import { RelayConnection } from "./relayConnection";
import { routeVerifiedEvent, type EventRoute } from "./relayEventRouting";
import { ArrivalQueue, readFrame } from "./relayFrames";
import { ChannelListing } from "./relayListing";
import {
  CLIENT_DISCONNECTED,
  PROFILE_FETCH_TIMEOUT_MS,
  text,
  type DmChannelFinder,
  type Emit,
  type Frame,
  type RelayClientHandlers,
  type RelayConnectionState,
  type RelaySigner,
} from "./relayProtocol";
import { RelayPublisher } from "./relayPublish";
import { RelaySubscriptions } from "./relaySubscriptions";

export {
  CHALLENGE_TIMEOUT,
  CHALLENGE_TIMEOUT_MS,
  CHANNEL_LISTING_LIMIT,
  CHANNELS_EOSE_TIMEOUT_MS,
  CLIENT_DISCONNECTED,
  CONNECTION_CLOSED,
  CONNECTION_FAILED,
  CONNECTION_TIMEOUT,
  EVENT_REJECTED,
  MAX_AUTHORS_PER_REQUEST,
  MESSAGES_EOSE_TIMEOUT_MS,
  NO_DM_CHANNEL,
  NOT_CONNECTED,
  OK_TIMEOUT_MS,
  PROFILE_FETCH_TIMEOUT_MS,
  RECONNECT_BASE_MS,
  RECONNECT_MAX_MS,
  SOCKET_OPEN_TIMEOUT_MS,
  RelayNotSentError,
  RelayRefusedError,
  isEventSurelyNotStored,
  isRelayConnecting,
  messageSubscriptionId,
  type DmChannelFinder,
  type RelayClientHandlers,
  type RelayConnectionState,
  type RelaySigner,
} from "./relayProtocol";
export { channelIdFromOkMessage } from "./relayPublish";

export class RelayClient {
  private readonly handlers: RelayClientHandlers;
  /** Set by `disconnect`: from then on no handler of this client is called. */
  private stopped = false;
  private readonly arrivals: ArrivalQueue;
  private readonly connection: RelayConnection;
  private readonly listing: ChannelListing;
  private readonly subscriptions: RelaySubscriptions;
  private readonly publisher: RelayPublisher;
  private readonly route: EventRoute;

  constructor(url: string, signEvent: RelaySigner, handlers: RelayClientHandlers = {}) {
    this.handlers = handlers;
    this.arrivals = new ArrivalQueue((reason) => this.emit("onFrameDropped", reason));
    this.connection = new RelayConnection(url, signEvent, this.arrivals, {
      report: (state, detail) => this.report(state, detail),
      frame: (data) => this.dispatchMessage(data),
      connected: () => {
        this.subscriptions.reset();
        this.report("connected");
        this.subscribeChannels();
      },
      lost: () => {
        this.subscriptions.settleProfileFetches();
        this.listing.stopUnansweredLimit();
      },
    });
    this.listing = new ChannelListing(this.connection, this.emit);
    this.subscriptions = new RelaySubscriptions(this.connection, this.listing, this.emit);
    this.publisher = new RelayPublisher(this.connection, signEvent);
    this.route = { emit: this.emit, subscribeChannelMetadata: (channelId) => this.subscribeChannelMetadata(channelId) };
  }

  // ---- connection ------------------------------------------------------------------------------

  /** Keeps the client connected from now on; completes after the login and the channel request. */
  connect(): Promise<void> {
    if (this.stopped) return Promise.reject(new Error(CLIENT_DISCONNECTED));
    return this.connection.connect();
  }

  /** Stops for good: no reconnect, no further handler call. */
  disconnect(): void {
    if (this.stopped) return;
    this.connection.stopRunning();
    this.listing.stop();
    this.subscriptions.reset();
    this.connection.teardownSocket();
    this.report("disconnected");
    this.stopped = true;
  }

  private report(state: RelayConnectionState, detail?: string): void {
    if (detail === undefined) this.emit("onConnectionState", state);
    else this.emit("onConnectionState", state, detail);
  }

  private readonly emit: Emit = (name, ...args) => {
    if (this.stopped) return;
    const handler = this.handlers[name] as ((...a: typeof args) => void) | undefined;
    handler?.(...args);
  };

  // ---- frames ----------------------------------------------------------------------------------

  private dispatchMessage(data: unknown): void {
    const frame = readFrame(data);
    if (frame[0] === "EVENT") {
      this.receiveEvent(text(frame[1]), frame[2]);
      return;
    }
    this.arrivals.inArrivalOrder(() => this.handleFrameOf(frame));
  }

  private handleFrameOf(frame: Frame): void {
    switch (frame[0]) {
      case "AUTH":
        this.connection.deliverChallenge(text(frame[1]));
        return;
      case "OK":
        this.connection.handleOk(frame);
        return;
      case "CLOSED":
        this.subscriptions.handleClosed(text(frame[1]), text(frame[2]));
        return;
      case "NOTICE":
        this.emit("onNotice", text(frame[1]));
        return;
      case "EOSE":
        this.subscriptions.handleEose(text(frame[1]));
        return;
      default:
        return;
    }
  }

  /** An event frame: its shape checked now, its signature here or in a worker; dropped when bad. */
  private receiveEvent(subscriptionId: string, raw: unknown): void {
    this.listing.count(subscriptionId, raw);
    const check = validateRelayEvent(raw);
    if (!check.accepted) {
      const placeholder = check.placeholder;
      if (placeholder) {
        const { id, channelId, createdAt } = placeholder;
        this.arrivals.inArrivalOrder(() =>
          this.emit("onMessage", { id, channelId, pubkey: "", content: "", createdAt, tags: [], unreadable: true }),
        );
      }
      return;
    }
    const event = check.event;
    if (this.listing.isRepeat(subscriptionId, event.id)) return;
    this.arrivals.afterCheck(event, () => this.handleVerifiedEvent(subscriptionId, event));
  }

  private handleVerifiedEvent(subscriptionId: string, event: RelayEvent): void {
    if (this.subscriptions.takeFetchedProfile(subscriptionId, event)) return;
    routeVerifiedEvent(subscriptionId, event, this.route);
  }

  // ---- subscriptions ---------------------------------------------------------------------------

  /** Requests the community's channels; the listing completes at its EOSE or after 12 s. */
  subscribeChannels(): void {
    this.listing.start();
  }

  /** Makes the open inbox subscriptions those of exactly these channels. */
  syncInboxSubscriptions(channelIds: readonly string[]): void {
    this.subscriptions.syncInbox(channelIds);
  }

  /** Requests a channel's metadata, once per connection. */
  subscribeChannelMetadata(channelId: string): void {
    this.subscriptions.subscribeChannelMetadata(channelId);
  }

  /** Requests the membership events that name this key. */
  subscribeMembership(pubkey: string): void {
    this.subscriptions.subscribeMembership(pubkey);
  }

  /** Requests every member-add event of the community. */
  subscribeCommunityMembers(): void {
    this.subscriptions.subscribeCommunityMembers();
  }

  /** Makes this channel the one with an open message subscription. */
  subscribeMessages(channelId: string): void {
    this.subscriptions.subscribeMessages(channelId);
  }

  /** Closes the open message subscription. */
  unsubscribeMessages(): void {
    this.subscriptions.unsubscribeMessages();
  }

  /** Requests the profiles of keys not yet requested on this connection, 200 at a time. */
  subscribeProfiles(pubkeys: readonly string[]): void {
    this.subscriptions.subscribeProfiles(pubkeys);
  }

  /** Replaces the presence subscriptions by ones for these keys (the first 200). */
  subscribePresence(pubkeys: readonly string[]): void {
    this.subscriptions.subscribePresence(pubkeys);
  }

  /** The content of the key's newest profile event, or null. Never fails. */
  fetchProfile(pubkey: string, timeoutMs: number = PROFILE_FETCH_TIMEOUT_MS): Promise<string | null> {
    return this.subscriptions.fetchProfile(pubkey, timeoutMs);
  }

  // ---- publishing ------------------------------------------------------------------------------

  /** Publishes this member's presence and waits for the OK. */
  publishPresence(status: string): Promise<SignedEvent> {
    return this.publisher.publishPresence(status);
  }

  /** Publishes the profile record as a profile event and waits for the OK. */
  publishProfile(profile: Record<string, unknown>): Promise<SignedEvent> {
    return this.publisher.publishProfile(profile);
  }

  /** Sends a signed event and waits for the OK. */
  async publishEvent(event: SignedEvent): Promise<void> {
    await this.publisher.publishEventWithOk(event, "event");
  }

  /** Sends a signed event and waits for the OK; gives the OK's message. */
  publishEventWithOk(event: SignedEvent, label: string): Promise<string> {
    return this.publisher.publishEventWithOk(event, label);
  }

  /** Sends a signed event without waiting for the relay. */
  publishEventFireAndForget(event: SignedEvent): void {
    this.publisher.publishEventFireAndForget(event);
  }

  createChannel(id: string, name: string, about?: string, visibility: ChannelVisibility = "open"): Promise<SignedEvent> {
    return this.publisher.createChannel(id, name, about, visibility);
  }

  joinChannel(id: string, pubkey: string, role = "member"): Promise<SignedEvent> {
    return this.publisher.joinChannel(id, pubkey, role);
  }

  leaveChannel(id: string, pubkey: string): Promise<SignedEvent> {
    return this.publisher.leaveChannel(id, pubkey);
  }

  /** Publishes a chat message; completes once the relay has stored it. */
  sendMessage(channelId: string, content: string, extraTags: string[][] = []): Promise<SignedEvent> {
    return this.publisher.sendMessage(channelId, content, extraTags);
  }

  /** Publishes a reaction ("+" is the like); completes once the relay has stored it. */
  sendReaction(channelId: string, targetId: string, extraTags: string[][] = [], content = "+"): Promise<SignedEvent> {
    return this.publisher.sendReaction(channelId, targetId, extraTags, content);
  }

  /** Publishes the deletion of one's own event; completes once the relay has taken it. */
  deleteEvent(eventId: string, channelId?: string): Promise<SignedEvent> {
    return this.publisher.deleteEvent(eventId, channelId);
  }

  /**
   * Asks the relay for the direct channel with a peer and gives its id. When the relay has
   * processed the same request already, the finder names the channel that exists.
   */
  openDm(pubkey: string, findExisting?: DmChannelFinder): Promise<string> {
    return this.publisher.openDm(pubkey, findExisting);
  }
}
