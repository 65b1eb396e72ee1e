// The terms the relay client and its parts share: time limits, failure texts, the names of its
// subscriptions, the handlers its owner gives it and the errors a publish fails with. Nothing here
// keeps state.

import type { SignedEvent } from "../platform/identity";
import type { AgentToken, MessageEdit, Presence, RelayChannel, RelayMessage, RelayReaction } from "./events";
import { KIND_GROUP_CREATED, KIND_GROUP_MEMBERS, KIND_GROUP_METADATA } from "./events";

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

export const SUB_CHANNELS = "platform-channels";
export const SUB_CHANNELS_OLDER = "platform-channels-older";
export const LISTING_KINDS = [KIND_GROUP_METADATA, KIND_GROUP_CREATED, KIND_GROUP_MEMBERS];
export const SUB_INBOX = "platform-inbox:";
export const SUB_CHANNEL_META = "platform-channel-meta:";
export const SUB_MEMBERSHIP = "platform-membership";
export const SUB_COMMUNITY_MEMBERS = "platform-community-members";
export const SUB_MESSAGES = "platform-messages:";
export const SUB_PROFILES = "platform-profiles";
export const SUB_PROFILE_ONE = "platform-profile-one:";
export const SUB_PRESENCE_LIVE = "platform-presence-live";
export const SUB_PRESENCE_SNAPSHOT = "platform-presence-snapshot";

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

/** Calls one of the owner's handlers (none once the client was disconnected). */
export type Emit = <K extends keyof RelayClientHandlers>(
  name: K,
  ...args: Parameters<NonNullable<RelayClientHandlers[K]>>
) => void;

export type Timer = ReturnType<typeof setTimeout>;
export type Frame = unknown[];

/** Sends frames on the open socket: `send` fails when none is open, `trySend` says whether it went. */
export interface FrameSender {
  send(frame: Frame): void;
  trySend(frame: Frame): boolean;
  isOpen(): boolean;
}

export function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}

export function clearTimer(timer: Timer | null): void {
  if (timer !== null) clearTimeout(timer);
}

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
