// The page's connection to the Nostr relay of one community: it opens the chat socket, logs in
// (NIP-42), keeps a fixed family of named subscriptions, publishes signed events and waits for the
// relay's OK, reconnects with back-off, and turns every relay frame into a call of one of its
// handlers. It keeps no chat model: the owner collects what the handlers report.

import type { SignedEvent } from "../platform/identity";
import { eventVerifierLoading, loadEventVerifier } from "./eventVerifier";
import { checkRelayEvent, startEventVerifiers } from "./verifierPool";
import {
  KIND_AGENT_TOKEN,
  KIND_CHAT_MESSAGE,
  KIND_DELETION,
  KIND_GROUP_CREATED,
  KIND_GROUP_MEMBER_ADDED,
  KIND_GROUP_MEMBER_REMOVED,
  KIND_GROUP_MEMBERS,
  KIND_GROUP_METADATA,
  KIND_MEMBERSHIP_NOTICE,
  KIND_MESSAGE_EDIT,
  KIND_OPEN_DM_REQUEST,
  KIND_PRESENCE,
  KIND_PRESENCE_SNAPSHOT,
  KIND_PROFILE,
  KIND_REACTION,
  KIND_RELAY_LOGIN,
  channelFromCreateEvent,
  channelFromMetadataEvent,
  memberKeysFromTags,
  messageFromEvent,
  presenceFromEvent,
  reactionFromEvent,
  tagValue,
  validateRelayEvent,
  type AgentToken,
  type ChannelVisibility,
  type MessageEdit,
  type Presence,
  type RelayChannel,
  type RelayEvent,
  type RelayMessage,
  type RelayReaction,
} from "./events";
import { openRelaySocket, resolveAuthRelayUrl, resolveRelayUrl, type RelaySocket } from "./relayUrls";
import { createChannelTags, memberTags } from "./tags";

export const SOCKET_OPEN_TIMEOUT_MS = 15_000;
export const CHALLENGE_TIMEOUT_MS = 20_000;
export const OK_TIMEOUT_MS = 30_000;
export const CHANNELS_EOSE_TIMEOUT_MS = 12_000;
export const MESSAGES_EOSE_TIMEOUT_MS = 12_000;
export const PROFILE_FETCH_TIMEOUT_MS = 8_000;
export const RECONNECT_BASE_MS = 3_000;
export const RECONNECT_MAX_MS = 30_000;
export const MAX_AUTHORS_PER_REQUEST = 200;
/** At most this many events per page of the channel listing; a full page has older ones behind it. */
export const CHANNEL_LISTING_LIMIT = 500;

export const NOT_CONNECTED = "community chat not connected";
export const CONNECTION_CLOSED = "connection closed";
export const CONNECTION_FAILED = "WebSocket connection failed";
export const CONNECTION_TIMEOUT = "WebSocket connection timeout";
export const CHALLENGE_TIMEOUT = "AUTH challenge timeout";
export const EVENT_REJECTED = "event rejected";
export const NO_DM_CHANNEL = "open_dm did not return a channel id";
/** What `connect` fails with on a client that was disconnected: its owner makes a new one. */
export const CLIENT_DISCONNECTED = "community chat client was disconnected";

const SUB_CHANNELS = "platform-channels";
const SUB_CHANNELS_OLDER = "platform-channels-older";
const LISTING_KINDS = [KIND_GROUP_METADATA, KIND_GROUP_CREATED, KIND_GROUP_MEMBERS];
const SUB_INBOX = "platform-inbox:";
const SUB_CHANNEL_META = "platform-channel-meta:";
const SUB_MEMBERSHIP = "platform-membership";
const SUB_COMMUNITY_MEMBERS = "platform-community-members";
const SUB_MESSAGES = "platform-messages:";
const SUB_PROFILES = "platform-profiles";
const SUB_PROFILE_ONE = "platform-profile-one:";
const SUB_PRESENCE_LIVE = "platform-presence-live";
const SUB_PRESENCE_SNAPSHOT = "platform-presence-snapshot";

/** The id of a channel's message subscription, as `onSubscriptionClosed` names it. */
export function messageSubscriptionId(channelId: string): string {
  return SUB_MESSAGES + channelId;
}

export type RelayConnectionState = "connecting" | "authenticating" | "connected" | "disconnected" | "error";

/** True while an attempt is under way: the socket opening or the login. */
export function isRelayConnecting(state: RelayConnectionState | string | null | undefined): boolean {
  return state === "connecting" || state === "authenticating";
}

/** Signs an event with the current time (the contract of the platform's `signEvent`). */
export type RelaySigner = (request: { kind: number; content: string; tags: string[][] }) => Promise<SignedEvent>;

/** Looks up a direct channel that already exists with a peer; used when the relay says so. */
export type DmChannelFinder = () => string | null | undefined | Promise<string | null | undefined>;

export interface RelayClientHandlers {
  onConnectionState?(state: RelayConnectionState, detail?: string): void;
  onChannel?(channel: RelayChannel): void;
  onChannelsEose?(): void;
  onMember?(channelId: string, pubkey: string): void;
  onMembersEose?(): void;
  onCommunityMember?(pubkey: string): void;
  onCommunityMembersEose?(): void;
  onMessage?(message: RelayMessage): void;
  onMessagesEose?(channelId: string): void;
  onMessageEdit?(edit: MessageEdit): void;
  onReaction?(reaction: RelayReaction): void;
  /** `author`: the deletion's author, lower case; only a reaction of that author is withdrawn. */
  onReactionDeleted?(eventId: string, channelId: string | undefined, author: string): void;
  onAgentToken?(token: AgentToken): void;
  onPresence?(presence: Presence): void;
  onPresenceSnapshotEose?(authors: string[]): void;
  onProfile?(pubkey: string, content: string): void;
  onNotice?(message: string): void;
  onSubscriptionClosed?(subscriptionId: string, message: string): void;
  /**
   * A frame of the open connection that could not be read or handled was dropped (`reason` says
   * why, without the frame's content); the connection, its state and subscriptions stay as they are.
   */
  onFrameDropped?(reason: string): void;
}

type Phase = "idle" | "connecting" | "authenticating" | "connected";
type Timer = ReturnType<typeof setTimeout>;
type Frame = unknown[];

interface OkWaiter {
  promise: Promise<string>;
  resolve(message: string): void;
  reject(error: Error): void;
  timer: Timer;
}

interface ChallengeWaiter {
  resolve(challenge: string): void;
  reject(error: Error): void;
}

/** A frame that arrived while earlier ones wait for their signature check: run in arrival order. */
interface Arrival {
  ready: boolean;
  run(): void;
}

/** A page of the channel listing being received: its events until its EOSE. */
interface ListingPage {
  subscriptionId: string;
  /** The page's `until`, null on the first page. */
  until: number | null;
  count: number;
  oldest: number;
}

interface ProfileFetch {
  pubkey: string;
  settle(content: string | null): void;
  newest: number;
  content: string | null;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}

/** A frame that is no relay message at all; its message says what it was, never what it held. */
class UnreadableFrame extends Error {}

/** The relay answered an event with OK false: it did not take it. The message is the relay's. */
export class RelayRefusedError extends Error {}

/** The event never left the page: no socket was open (or no session to send it on). */
export class RelayNotSentError extends Error {}

/**
 * The relay certainly holds no copy of the event: it refused it, or it was never sent. A time-out
 * or a dropped connection is not such a failure: the relay may have stored the event.
 */
export function isEventSurelyNotStored(error: unknown): boolean {
  return error instanceof RelayRefusedError || error instanceof RelayNotSentError;
}

function binarySize(data: unknown): string {
  if (typeof Blob !== "undefined" && data instanceof Blob) return `${data.size} bytes`;
  if (data instanceof ArrayBuffer) return `${data.byteLength} bytes`;
  if (ArrayBuffer.isView(data)) return `${data.byteLength} bytes`;
  return typeof data;
}

function uniqueKeys(keys: readonly string[]): string[] {
  const seen = new Set<string>();
  for (const key of keys) {
    const lower = key.toLowerCase();
    if (lower) seen.add(lower);
  }
  return [...seen];
}

const DUPLICATE_OPEN_DM = /duplicate:\s*already processed/i;
const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}/i;

/** The channel an open-DM OK message names, or nothing. */
export function channelIdFromOkMessage(message: string): string | undefined {
  let rest = message.trim();
  if (rest.startsWith("response:")) rest = rest.slice("response:".length).trim();
  try {
    const parsed: unknown = JSON.parse(rest);
    if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) {
      const record = parsed as Record<string, unknown>;
      const value = record.channel_id ?? record.channelId;
      if (typeof value === "string" && UUID.test(value)) return value;
    }
  } catch {
    // Not JSON: look for the id in the text.
  }
  return UUID.exec(rest)?.[0];
}

export class RelayClient {
  private ws: RelaySocket | null = null;
  private readonly handlers: RelayClientHandlers;
  private readonly tenantUrl: string;
  private readonly authRelayUrl: string;
  private readonly signEvent: RelaySigner;
  private phase: Phase = "idle";
  private shouldRun = false;
  /** Set by `disconnect`: from then on no handler of this client is called. */
  private stopped = false;
  private connectPromise: Promise<void> | null = null;
  private reconnectTimer: Timer | null = null;
  private reconnectAttempt = 0;
  private openWait: ((error?: string) => void) | null = null;
  private pendingChallenge: string | null = null;
  private challengeWaiters: ChallengeWaiter[] = [];
  private challengeTimeout: Timer | null = null;
  private readonly pendingOk = new Map<string, OkWaiter>();
  private channelsEoseSeen = false;
  private channelsEoseTimer: Timer | null = null;
  private listingPage: ListingPage | null = null;
  /** Ids the listing of this connection brought, so a page's repeats of the last one are skipped. */
  private listingIds = new Set<string>();
  /** The next page's request, waiting to go right after the open channel's history request. */
  private listingRequest: Frame | null = null;
  private inboxChannelIds = new Set<string>();
  private readonly metadataChannelIds = new Set<string>();
  private activeMessagesChannelId: string | null = null;
  private messagesEoseTimer: Timer | null = null;
  private readonly messagesEoseDeadline = new Map<string, number>();
  private readonly profileAuthors = new Set<string>();
  private presenceAuthors: string[] = [];
  private profileFetchSeq = 0;
  private readonly profileFetches = new Map<string, ProfileFetch>();
  /**
   * Frames of the open socket not handled yet, oldest first: an event waiting for its signature
   * check holds back every frame after it, so an EOSE, OK or CLOSED is handled after the events
   * that came before it.
   */
  private arrivals: Arrival[] = [];
  private arrivalsHead = 0;
  private draining = false;

  constructor(url: string, signEvent: RelaySigner, handlers: RelayClientHandlers = {}) {
    this.tenantUrl = resolveRelayUrl(url);
    this.authRelayUrl = resolveAuthRelayUrl(url);
    this.signEvent = signEvent;
    this.handlers = handlers;
  }

  // ---- connection ------------------------------------------------------------------------------

  /** Keeps the client connected from now on; completes after the login and the channel request. */
  connect(): Promise<void> {
    if (this.stopped) return Promise.reject(new Error(CLIENT_DISCONNECTED));
    this.shouldRun = true;
    if (this.phase === "connected" && this.isOpen()) return Promise.resolve();
    if (this.connectPromise) return this.connectPromise;
    const attempt = this.runConnect().finally(() => {
      if (this.connectPromise === attempt) this.connectPromise = null;
    });
    this.connectPromise = attempt;
    return attempt;
  }

  /** Stops for good: no reconnect, no further handler call. */
  disconnect(): void {
    if (this.stopped) return;
    this.shouldRun = false;
    this.reconnectAttempt = 0;
    this.clearTimer(this.reconnectTimer);
    this.reconnectTimer = null;
    this.clearTimer(this.channelsEoseTimer);
    this.channelsEoseTimer = null;
    this.resetLiveSubscriptions();
    this.teardownSocket();
    this.report("disconnected");
    this.stopped = true;
  }

  private async runConnect(): Promise<void> {
    if (this.ws) this.teardownSocket();
    this.pendingChallenge = null;
    this.report("connecting");
    this.phase = "connecting";
    try {
      startEventVerifiers();
      // The checks load while the socket opens and logs in; an event that comes before they are
      // loaded waits for them, in arrival order (receiveEvent).
      void loadEventVerifier();
      await this.openSocket();
      await this.authenticate();
      if (!this.shouldRun) throw new Error(CONNECTION_CLOSED);
      this.phase = "connected";
      this.reconnectAttempt = 0;
      this.resetLiveSubscriptions();
      this.report("connected");
      this.subscribeChannels();
    } catch (error) {
      const reason = failureText(error);
      this.phase = "idle";
      this.report("error", reason);
      this.teardownSocket();
      this.scheduleReconnect();
      throw new Error(reason, { cause: error });
    }
  }

  private openSocket(): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      let timer: Timer | null = null;
      const finish = (error?: string) => {
        if (this.openWait !== finish) return;
        this.openWait = null;
        this.clearTimer(timer);
        if (error === undefined) resolve();
        else reject(new Error(error));
      };
      this.openWait = finish;
      let socket: RelaySocket;
      try {
        socket = openRelaySocket(this.tenantUrl, this.authRelayUrl);
      } catch {
        finish(CONNECTION_FAILED);
        return;
      }
      this.ws = socket;
      timer = setTimeout(() => finish(CONNECTION_TIMEOUT), SOCKET_OPEN_TIMEOUT_MS);
      socket.onopen = () => finish();
      socket.onerror = () => finish(CONNECTION_FAILED);
      socket.onclose = () => {
        // A socket that closes before it opened, with or without an error first, fails the attempt.
        finish(CONNECTION_FAILED);
        // After the frames that came before the close.
        this.inArrivalOrder(() => this.handleClose(socket));
      };
      socket.onmessage = (message) => {
        if (this.ws !== socket) return;
        // Typed as text, but a relay can send anything: a binary frame arrives as a Blob.
        const data: unknown = message.data;
        this.handleFrame(() => this.dispatchMessage(data));
      };
    });
  }

  private handleClose(socket: RelaySocket): void {
    if (this.ws !== socket) return;
    const wasConnected = this.phase === "connected";
    this.ws = null;
    this.phase = "idle";
    this.resetAuthWaiters(CONNECTION_CLOSED);
    this.stopUnansweredListingLimit();
    if (!this.shouldRun) return;
    if (wasConnected) this.report("disconnected", CONNECTION_CLOSED);
    this.scheduleReconnect();
  }

  private async authenticate(): Promise<void> {
    this.report("authenticating");
    this.phase = "authenticating";
    const challenge = await this.waitForChallenge();
    if (await this.takeEarlyLogin(challenge)) return;
    const event = await this.signEvent({
      kind: KIND_RELAY_LOGIN,
      content: "",
      tags: [
        ["relay", this.authRelayUrl],
        ["challenge", challenge],
      ],
    });
    this.send(["AUTH", event]);
    await this.waitForOk(event.id, "AUTH");
  }

  /**
   * The login the document's boot script made on this socket for this challenge (desktop program):
   * true once the relay accepted it, exactly as if this client had signed and sent it. False when
   * there is none, or it was never sent: the client then logs in itself.
   */
  private async takeEarlyLogin(challenge: string): Promise<boolean> {
    const socket = this.ws;
    const early = socket?.takeLogin?.(challenge);
    if (!early) return false;
    const event = await early.event.catch(() => null);
    if (event === null) return false;
    if (this.ws !== socket) throw new Error(CONNECTION_CLOSED);
    const ok = this.waitForOk(event.id, "AUTH");
    // Its OK may have come before this wait: the boot script saw it on its way.
    void early.ok.then((frame) => {
      if (this.ws === socket) this.handleOk(frame);
    });
    await ok;
    return true;
  }

  /** Detaches the socket's callbacks first: the desktop socket's `close` calls `onclose` at once. */
  private teardownSocket(): void {
    const socket = this.ws;
    this.ws = null;
    // Frames of a socket given up are not handled, as if they had come after it.
    this.arrivals = [];
    this.arrivalsHead = 0;
    if (socket) {
      socket.onopen = null;
      socket.onerror = null;
      socket.onclose = null;
      socket.onmessage = null;
      if (socket.readyState === socket.OPEN || socket.readyState === socket.CONNECTING) socket.close();
    }
    this.openWait?.(CONNECTION_CLOSED);
    this.resetAuthWaiters(CONNECTION_CLOSED);
    this.stopUnansweredListingLimit();
    this.phase = "idle";
  }

  /**
   * The listing's time limit counts on the connection that asked: a connection that ends before
   * answering leaves the listing open, and the next login asks again and starts a new limit. So
   * the listing never "completes" on a connection that has not had its time to answer.
   */
  private stopUnansweredListingLimit(): void {
    if (this.channelsEoseSeen) return;
    this.clearTimer(this.channelsEoseTimer);
    this.channelsEoseTimer = null;
  }

  private resetAuthWaiters(reason: string): void {
    this.pendingChallenge = null;
    this.clearTimer(this.challengeTimeout);
    this.challengeTimeout = null;
    const challengeWaiters = this.challengeWaiters;
    this.challengeWaiters = [];
    for (const waiter of challengeWaiters) waiter.reject(new Error(reason));
    const pending = [...this.pendingOk.values()];
    this.pendingOk.clear();
    for (const waiter of pending) {
      this.clearTimer(waiter.timer);
      waiter.reject(new Error(reason));
    }
    for (const fetch of [...this.profileFetches.values()]) fetch.settle(null);
  }

  private resetLiveSubscriptions(): void {
    this.inboxChannelIds = new Set();
    this.metadataChannelIds.clear();
    this.activeMessagesChannelId = null;
    this.clearTimer(this.messagesEoseTimer);
    this.messagesEoseTimer = null;
    this.profileAuthors.clear();
    this.listingPage = null;
    this.listingIds = new Set();
    this.listingRequest = null;
  }

  private scheduleReconnect(): void {
    if (this.reconnectTimer !== null || !this.shouldRun) return;
    const delay = Math.min(RECONNECT_BASE_MS * 2 ** this.reconnectAttempt, RECONNECT_MAX_MS);
    this.reconnectAttempt += 1;
    this.reconnectTimer = setTimeout(() => {
      // Forgotten first: a timer still counted as pending would block every later retry.
      this.reconnectTimer = null;
      // The attempt has reported its failure already.
      this.connect().catch(() => {});
    }, delay);
  }

  private waitForChallenge(): Promise<string> {
    if (this.pendingChallenge !== null) {
      const challenge = this.pendingChallenge;
      this.pendingChallenge = null;
      return Promise.resolve(challenge);
    }
    return new Promise<string>((resolve, reject) => {
      this.challengeWaiters.push({ resolve, reject });
      this.clearTimer(this.challengeTimeout);
      this.challengeTimeout = setTimeout(() => {
        this.challengeTimeout = null;
        const waiters = this.challengeWaiters;
        this.challengeWaiters = [];
        for (const waiter of waiters) waiter.reject(new Error(CHALLENGE_TIMEOUT));
      }, CHALLENGE_TIMEOUT_MS);
    });
  }

  private deliverChallenge(challenge: string): void {
    const waiter = this.challengeWaiters.shift();
    if (!waiter) {
      this.pendingChallenge = challenge;
      return;
    }
    if (this.challengeWaiters.length === 0) {
      this.clearTimer(this.challengeTimeout);
      this.challengeTimeout = null;
    }
    waiter.resolve(challenge);
  }

  /** The relay's OK for an event: its message when accepted. A second wait shares the first. */
  private waitForOk(id: string, label: string): Promise<string> {
    const existing = this.pendingOk.get(id);
    if (existing) return existing.promise;
    let resolve!: (message: string) => void;
    let reject!: (error: Error) => void;
    const promise = new Promise<string>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    const timer = setTimeout(() => {
      if (this.pendingOk.get(id)?.promise !== promise) return;
      this.pendingOk.delete(id);
      reject(new Error(`${label} OK timeout for ${id}`));
    }, OK_TIMEOUT_MS);
    this.pendingOk.set(id, { promise, resolve, reject, timer });
    return promise;
  }

  private isOpen(): boolean {
    const ws = this.ws;
    return ws !== null && ws.readyState === ws.OPEN;
  }

  private send(frame: Frame): void {
    const ws = this.ws;
    if (!ws || ws.readyState !== ws.OPEN) throw new RelayNotSentError(NOT_CONNECTED);
    ws.send(JSON.stringify(frame));
  }

  private trySend(frame: Frame): boolean {
    try {
      this.send(frame);
      return true;
    } catch {
      return false;
    }
  }

  private report(state: RelayConnectionState, detail?: string): void {
    if (detail === undefined) this.emit("onConnectionState", state);
    else this.emit("onConnectionState", state, detail);
  }

  private emit<K extends keyof RelayClientHandlers>(
    name: K,
    ...args: Parameters<NonNullable<RelayClientHandlers[K]>>
  ): void {
    if (this.stopped) return;
    const handler = this.handlers[name] as ((...a: typeof args) => void) | undefined;
    handler?.(...args);
  }

  private clearTimer(timer: Timer | null): void {
    if (timer !== null) clearTimeout(timer);
  }

  // ---- frames ----------------------------------------------------------------------------------

  /**
   * Runs one frame's handling. A frame it cannot handle is dropped and reported to the owner: one
   * bad frame says nothing about the connection, which keeps its state and subscriptions.
   */
  private handleFrame(run: () => void): void {
    try {
      run();
    } catch (error) {
      this.emit("onFrameDropped", error instanceof UnreadableFrame ? error.message : `its handling failed: ${failureText(error)}`);
    }
  }

  /** Runs now when no earlier frame waits, else after the earlier frames. */
  private inArrivalOrder(run: () => void): void {
    if (this.arrivalsHead === this.arrivals.length) run();
    else this.arrivals.push({ ready: true, run });
  }

  /** Handles the waiting frames from the oldest while their checks are done. */
  private drainArrivals(): void {
    if (this.draining) return;
    this.draining = true;
    try {
      while (this.arrivalsHead < this.arrivals.length) {
        const arrival = this.arrivals[this.arrivalsHead]!;
        if (!arrival.ready) break;
        this.arrivalsHead += 1;
        this.handleFrame(arrival.run);
      }
      if (this.arrivalsHead === this.arrivals.length) {
        this.arrivals = [];
        this.arrivalsHead = 0;
      }
    } finally {
      this.draining = false;
    }
  }

  private dispatchMessage(data: unknown): void {
    if (typeof data !== "string") throw new UnreadableFrame(`a binary frame (${binarySize(data)})`);
    let frame: unknown;
    try {
      frame = JSON.parse(data);
    } catch {
      throw new UnreadableFrame(`not JSON (${data.length} characters)`);
    }
    if (!Array.isArray(frame) || typeof frame[0] !== "string") {
      throw new UnreadableFrame(`not a relay message (${data.length} characters)`);
    }
    if (frame[0] === "EVENT") {
      this.receiveEvent(text(frame[1]), frame[2]);
      return;
    }
    this.inArrivalOrder(() => this.handleFrameOf(frame));
  }

  private handleFrameOf(frame: Frame): void {
    switch (frame[0]) {
      case "AUTH":
        this.deliverChallenge(text(frame[1]));
        return;
      case "OK":
        this.handleOk(frame);
        return;
      case "CLOSED":
        this.handleClosed(text(frame[1]), text(frame[2]));
        return;
      case "NOTICE":
        this.emit("onNotice", text(frame[1]));
        return;
      case "EOSE":
        this.handleEose(text(frame[1]));
        return;
      default:
        return;
    }
  }

  private handleOk(frame: Frame): void {
    const id = text(frame[1]);
    const waiter = this.pendingOk.get(id);
    if (!waiter) return;
    this.pendingOk.delete(id);
    this.clearTimer(waiter.timer);
    const message = text(frame[3]);
    if (frame[2] === true) waiter.resolve(message);
    else waiter.reject(new RelayRefusedError(message || EVENT_REJECTED));
  }

  private handleClosed(id: string, message: string): void {
    if (this.activeMessagesChannelId !== null && id === SUB_MESSAGES + this.activeMessagesChannelId) {
      this.clearTimer(this.messagesEoseTimer);
      this.messagesEoseTimer = null;
      this.activeMessagesChannelId = null;
    }
    if (id === SUB_PRESENCE_SNAPSHOT) this.emit("onPresenceSnapshotEose", [...this.presenceAuthors]);
    this.emit("onSubscriptionClosed", id, message);
  }

  private handleEose(id: string): void {
    const fetch = this.profileFetches.get(id);
    if (fetch) {
      fetch.settle(fetch.content);
      return;
    }
    if (id === SUB_CHANNELS) {
      const next = this.nextListingPage(id);
      // The owner asks for the open channel's history when the listing ends: the older page goes
      // after that request and before the inbox ones, or right after the owner is done.
      this.listingRequest = next;
      this.finishChannelsEose();
      this.flushListingRequest();
    } else if (id === SUB_CHANNELS_OLDER) {
      this.trySend(["CLOSE", id]);
      this.listingRequest = this.nextListingPage(id);
      this.flushListingRequest();
    } else if (id === SUB_MEMBERSHIP) {
      this.emit("onMembersEose");
    } else if (id === SUB_COMMUNITY_MEMBERS) {
      this.emit("onCommunityMembersEose");
    } else if (id.startsWith(SUB_MESSAGES)) {
      const channelId = id.slice(SUB_MESSAGES.length);
      this.messagesEoseDeadline.delete(channelId);
      if (channelId === this.activeMessagesChannelId) {
        this.clearTimer(this.messagesEoseTimer);
        this.messagesEoseTimer = null;
      }
      this.emit("onMessagesEose", channelId);
    } else if (id === SUB_PRESENCE_SNAPSHOT) {
      this.emit("onPresenceSnapshotEose", [...this.presenceAuthors]);
    } else if (id.startsWith(SUB_CHANNEL_META)) {
      this.trySend(["CLOSE", id]);
    }
  }

  /**
   * Ends the listing page of this subscription; gives the request of the next one when the page came
   * full (the relay holds older events): asked `until` the oldest second seen, its repeats of this
   * page skipped. A full page all of one second asks below it, so paging always ends.
   */
  private nextListingPage(subscriptionId: string): Frame | null {
    const page = this.listingPage;
    if (page === null || page.subscriptionId !== subscriptionId) return null;
    this.listingPage = null;
    if (page.count < CHANNEL_LISTING_LIMIT || !Number.isFinite(page.oldest)) {
      this.listingIds = new Set();
      return null;
    }
    const until = page.until !== null && page.oldest >= page.until ? page.until - 1 : page.oldest;
    if (until < 0) {
      this.listingIds = new Set();
      return null;
    }
    this.listingPage = { subscriptionId: SUB_CHANNELS_OLDER, until, count: 0, oldest: Infinity };
    return ["REQ", SUB_CHANNELS_OLDER, { kinds: LISTING_KINDS, until, limit: CHANNEL_LISTING_LIMIT }];
  }

  private flushListingRequest(): void {
    const request = this.listingRequest;
    this.listingRequest = null;
    if (request !== null && !this.trySend(request)) this.listingPage = null;
  }

  private finishChannelsEose(): void {
    if (this.channelsEoseSeen) return;
    this.channelsEoseSeen = true;
    this.clearTimer(this.channelsEoseTimer);
    this.channelsEoseTimer = null;
    this.emit("onChannelsEose");
  }

  /** An event frame: its shape checked now, its signature here or in a worker; dropped when bad. */
  private receiveEvent(subscriptionId: string, raw: unknown): void {
    const page = this.listingPage;
    if (page !== null && subscriptionId === page.subscriptionId) {
      // Counted as the relay sent it, checks aside: the page's size tells whether it came full.
      page.count += 1;
      const at = (raw as { created_at?: unknown } | null)?.created_at;
      if (typeof at === "number" && at < page.oldest) page.oldest = at;
    }
    const check = validateRelayEvent(raw);
    if (!check.accepted) {
      const placeholder = check.placeholder;
      if (placeholder) {
        const { id, channelId, createdAt } = placeholder;
        this.inArrivalOrder(() =>
          this.emit("onMessage", { id, channelId, pubkey: "", content: "", createdAt, tags: [], unreadable: true }),
        );
      }
      return;
    }
    const event = check.event;
    if (page !== null && subscriptionId === page.subscriptionId) {
      if (this.listingIds.has(event.id)) return;
      this.listingIds.add(event.id);
    }
    const checksLoading = eventVerifierLoading();
    const valid = checksLoading === null ? checkRelayEvent(event) : checksLoading.then(() => checkRelayEvent(event));
    if (typeof valid === "boolean") {
      if (valid) this.inArrivalOrder(() => this.handleVerifiedEvent(subscriptionId, event));
      return;
    }
    let ok = false;
    const arrival: Arrival = {
      ready: false,
      run: () => {
        if (ok) this.handleVerifiedEvent(subscriptionId, event);
      },
    };
    const queue = this.arrivals;
    queue.push(arrival);
    void valid.then((result) => {
      ok = result;
      arrival.ready = true;
      // A queue replaced since (the socket was given up) is not this frame's any more.
      if (queue === this.arrivals) this.drainArrivals();
    });
  }

  private handleVerifiedEvent(subscriptionId: string, event: RelayEvent): void {
    const { kind, tags } = event;

    const fetch = this.profileFetches.get(subscriptionId);
    if (fetch) {
      if (kind === KIND_PROFILE && event.created_at >= fetch.newest) {
        fetch.newest = event.created_at;
        fetch.content = event.content;
      }
      return;
    }

    if (kind === KIND_GROUP_METADATA) {
      const channel = channelFromMetadataEvent(event);
      if (channel) {
        this.emit("onChannel", channel);
        for (const key of memberKeysFromTags(event)) this.emit("onMember", channel.id, key);
      }
    }
    if (kind === KIND_GROUP_CREATED) {
      const channel = channelFromCreateEvent(event);
      if (channel) this.emit("onChannel", channel);
    }
    if (kind === KIND_GROUP_MEMBERS) {
      const channelId = tagValue(tags, "d") ?? tagValue(tags, "h");
      if (channelId !== undefined) {
        for (const key of memberKeysFromTags(event)) this.emit("onMember", channelId, key);
      }
    }
    if (kind === KIND_GROUP_MEMBER_ADDED || kind === KIND_MEMBERSHIP_NOTICE) {
      const channelId = tagValue(tags, "h") ?? tagValue(tags, "d");
      const key = tagValue(tags, "p")?.toLowerCase();
      if (channelId !== undefined && key !== undefined) this.emit("onMember", channelId, key);
      if (key !== undefined) this.emit("onCommunityMember", key);
      if (kind === KIND_MEMBERSHIP_NOTICE && channelId !== undefined) this.subscribeChannelMetadata(channelId);
    }
    if (kind === KIND_PROFILE) this.emit("onProfile", event.pubkey.toLowerCase(), event.content);
    if (kind === KIND_PRESENCE || kind === KIND_PRESENCE_SNAPSHOT) {
      const trusted = kind === KIND_PRESENCE_SNAPSHOT || subscriptionId === SUB_PRESENCE_SNAPSHOT;
      const presence = presenceFromEvent(event, trusted);
      if (presence) this.emit("onPresence", presence);
    }
    if (kind === KIND_AGENT_TOKEN) {
      const channelId = tagValue(tags, "h");
      if (channelId !== undefined && event.content) {
        this.emit("onAgentToken", {
          agentPubkey: event.pubkey,
          channelId,
          authorLabel: tagValue(tags, "author") ?? "Agent",
          token: event.content,
        });
      }
    }
    if (kind === KIND_CHAT_MESSAGE) {
      const message = messageFromEvent(event);
      if (message) {
        this.emit("onMember", message.channelId, event.pubkey.toLowerCase());
        this.subscribeChannelMetadata(message.channelId);
        this.emit("onMessage", message);
      }
    }
    if (kind === KIND_REACTION) {
      const reaction = reactionFromEvent(event);
      if (reaction) this.emit("onReaction", reaction);
    }
    if (kind === KIND_MESSAGE_EDIT) {
      const channelId = tagValue(tags, "h");
      const targetId = tagValue(tags, "e");
      if (channelId !== undefined && targetId !== undefined) {
        this.emit("onMessageEdit", {
          id: event.id,
          pubkey: event.pubkey,
          channelId,
          targetId,
          content: event.content,
          createdAt: event.created_at,
        });
      }
    }
    if (kind === KIND_DELETION) {
      const target = tagValue(tags, "e");
      if (target !== undefined) {
        this.emit("onReactionDeleted", target, tagValue(tags, "h"), event.pubkey.toLowerCase());
      }
    }
  }

  // ---- subscriptions ---------------------------------------------------------------------------

  /** Requests the community's channels; the listing completes at its EOSE or after 12 s. */
  subscribeChannels(): void {
    if (!this.channelsEoseSeen && this.channelsEoseTimer === null) {
      this.channelsEoseTimer = setTimeout(() => {
        this.channelsEoseTimer = null;
        this.finishChannelsEose();
      }, CHANNELS_EOSE_TIMEOUT_MS);
    }
    this.listingPage = { subscriptionId: SUB_CHANNELS, until: null, count: 0, oldest: Infinity };
    this.listingIds = new Set();
    this.listingRequest = null;
    this.send(["REQ", SUB_CHANNELS, { kinds: LISTING_KINDS, limit: CHANNEL_LISTING_LIMIT }]);
  }

  /** Makes the open inbox subscriptions those of exactly these channels. */
  syncInboxSubscriptions(channelIds: readonly string[]): void {
    this.flushListingRequest();
    const wanted = new Set(channelIds.filter((id) => id !== ""));
    for (const id of this.inboxChannelIds) {
      if (!wanted.has(id)) this.trySend(["CLOSE", SUB_INBOX + id]);
    }
    const kept = new Set<string>();
    for (const id of wanted) {
      if (this.inboxChannelIds.has(id)) kept.add(id);
      else if (this.trySend(["REQ", SUB_INBOX + id, { kinds: [KIND_CHAT_MESSAGE], "#h": [id], limit: 50 }])) kept.add(id);
    }
    this.inboxChannelIds = kept;
  }

  /** Requests a channel's metadata, once per connection. */
  subscribeChannelMetadata(channelId: string): void {
    const id = channelId.trim();
    if (!id || this.metadataChannelIds.has(id)) return;
    const filter = { kinds: [KIND_GROUP_METADATA, KIND_GROUP_MEMBERS], "#d": [id], limit: 2 };
    if (this.trySend(["REQ", SUB_CHANNEL_META + id, filter])) this.metadataChannelIds.add(id);
  }

  /** Requests the membership events that name this key. */
  subscribeMembership(pubkey: string): void {
    const filter = { kinds: [KIND_GROUP_MEMBER_ADDED, KIND_MEMBERSHIP_NOTICE], "#p": [pubkey.toLowerCase()], limit: 500 };
    this.send(["REQ", SUB_MEMBERSHIP, filter]);
  }

  /** Requests every member-add event of the community. */
  subscribeCommunityMembers(): void {
    this.send(["REQ", SUB_COMMUNITY_MEMBERS, { kinds: [KIND_GROUP_MEMBER_ADDED], limit: 1000 }]);
  }

  /** Makes this channel the one with an open message subscription. */
  subscribeMessages(channelId: string): void {
    if (channelId === this.activeMessagesChannelId && this.isOpen()) return;
    this.unsubscribeMessages();
    this.activeMessagesChannelId = channelId;
    this.armMessagesDeadline(channelId);
    const filter = {
      kinds: [KIND_CHAT_MESSAGE, KIND_REACTION, KIND_DELETION, KIND_MESSAGE_EDIT, KIND_AGENT_TOKEN],
      "#h": [channelId],
      limit: 200,
    };
    if (!this.trySend(["REQ", messageSubscriptionId(channelId), filter])) {
      this.activeMessagesChannelId = null;
      this.clearTimer(this.messagesEoseTimer);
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
    this.clearTimer(this.messagesEoseTimer);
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
    this.clearTimer(this.messagesEoseTimer);
    this.messagesEoseTimer = null;
    if (channelId !== null) this.trySend(["CLOSE", messageSubscriptionId(channelId)]);
  }

  /** Requests the profiles of keys not yet requested on this connection, 200 at a time. */
  subscribeProfiles(pubkeys: readonly string[]): void {
    const fresh = uniqueKeys(pubkeys).filter((key) => !this.profileAuthors.has(key));
    if (fresh.length === 0) return;
    const authors = fresh.slice(0, MAX_AUTHORS_PER_REQUEST);
    this.send(["REQ", SUB_PROFILES, { kinds: [KIND_PROFILE], authors, limit: authors.length }]);
    for (const key of authors) this.profileAuthors.add(key);
  }

  /** Replaces the presence subscriptions by ones for these keys (the first 200). */
  subscribePresence(pubkeys: readonly string[]): void {
    const authors = uniqueKeys(pubkeys).slice(0, MAX_AUTHORS_PER_REQUEST);
    this.send(["CLOSE", SUB_PRESENCE_LIVE]);
    this.send(["CLOSE", SUB_PRESENCE_SNAPSHOT]);
    this.presenceAuthors = authors;
    if (authors.length === 0) return;
    this.send(["REQ", SUB_PRESENCE_LIVE, { kinds: [KIND_PRESENCE], authors }]);
    this.send(["REQ", SUB_PRESENCE_SNAPSHOT, { kinds: [KIND_PRESENCE_SNAPSHOT], authors, limit: authors.length }]);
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
          this.trySend(["CLOSE", id]);
          resolve(content);
        },
      };
      const timer = setTimeout(() => fetch.settle(null), timeoutMs);
      this.profileFetches.set(id, fetch);
      if (!this.trySend(["REQ", id, { kinds: [KIND_PROFILE], authors: [key], limit: 1 }])) fetch.settle(null);
    });
  }

  // ---- publishing ------------------------------------------------------------------------------

  private async signAndPublish(kind: number, content: string, tags: string[][], label: string): Promise<SignedEvent> {
    const event = await this.signEvent({ kind, content, tags });
    await this.publishEventWithOk(event, label);
    return event;
  }

  /** Publishes this member's presence and waits for the OK. */
  publishPresence(status: string): Promise<SignedEvent> {
    return this.signAndPublish(KIND_PRESENCE, status, [["status", status]], "presence");
  }

  /** Publishes the profile record as a profile event and waits for the OK. */
  publishProfile(profile: Record<string, unknown>): Promise<SignedEvent> {
    return this.signAndPublish(KIND_PROFILE, JSON.stringify(profile), [], "event");
  }

  /** Sends a signed event and waits for the OK. */
  async publishEvent(event: SignedEvent): Promise<void> {
    await this.publishEventWithOk(event, "event");
  }

  /** Sends a signed event and waits for the OK; gives the OK's message. */
  publishEventWithOk(event: SignedEvent, label: string): Promise<string> {
    try {
      this.send(["EVENT", event]);
    } catch (error) {
      return Promise.reject(error);
    }
    return this.waitForOk(event.id, label);
  }

  /** Sends a signed event without waiting for the relay. */
  publishEventFireAndForget(event: SignedEvent): void {
    this.send(["EVENT", event]);
  }

  createChannel(id: string, name: string, about?: string, visibility: ChannelVisibility = "open"): Promise<SignedEvent> {
    return this.signAndPublish(KIND_GROUP_CREATED, "", createChannelTags(id, name, about, visibility), "event");
  }

  joinChannel(id: string, pubkey: string, role = "member"): Promise<SignedEvent> {
    return this.signAndPublish(KIND_GROUP_MEMBER_ADDED, "", memberTags(id, pubkey, role), "event");
  }

  leaveChannel(id: string, pubkey: string): Promise<SignedEvent> {
    const tags = [
      ["h", id],
      ["p", pubkey.toLowerCase()],
    ];
    return this.signAndPublish(KIND_GROUP_MEMBER_REMOVED, "", tags, "event");
  }

  /** Publishes a chat message; completes once the relay has stored it. */
  sendMessage(channelId: string, content: string, extraTags: string[][] = []): Promise<SignedEvent> {
    return this.signAndPublish(KIND_CHAT_MESSAGE, content, [["h", channelId], ...extraTags], "event");
  }

  /** Publishes a reaction ("+" is the like); completes once the relay has stored it. */
  sendReaction(channelId: string, targetId: string, extraTags: string[][] = [], content = "+"): Promise<SignedEvent> {
    const tags = [["e", targetId], ["h", channelId], ["k", String(KIND_CHAT_MESSAGE)], ...extraTags];
    return this.signAndPublish(KIND_REACTION, content, tags, "event");
  }

  /** Publishes the deletion of one's own event; completes once the relay has taken it. */
  deleteEvent(eventId: string, channelId?: string): Promise<SignedEvent> {
    const tags = [["e", eventId]];
    if (channelId) tags.push(["h", channelId]);
    return this.signAndPublish(KIND_DELETION, "", tags, "event");
  }

  /**
   * Asks the relay for the direct channel with a peer and gives its id. When the relay has
   * processed the same request already, the finder names the channel that exists.
   */
  async openDm(pubkey: string, findExisting?: DmChannelFinder): Promise<string> {
    const event = await this.signEvent({ kind: KIND_OPEN_DM_REQUEST, content: "", tags: [["p", pubkey.toLowerCase()]] });
    let message: string;
    try {
      message = await this.publishEventWithOk(event, "open_dm");
    } catch (error) {
      if (findExisting && DUPLICATE_OPEN_DM.test(failureText(error))) {
        const existing = await findExisting();
        if (existing) return existing;
      }
      throw error;
    }
    const channelId = channelIdFromOkMessage(message);
    if (channelId === undefined) throw new Error(message || NO_DM_CHANNEL);
    return channelId;
  }
}
