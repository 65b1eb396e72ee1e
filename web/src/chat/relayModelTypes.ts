// The live chat model's shapes: what the view reads (its data and its actions), the services the
// model is given, the part of the relay client it uses, and the record it keeps per relay client.
// Nothing here keeps state.

import type { IdentityInfo, SignedEvent } from "../platform/identity";
import type { MemberProfile } from "./memberLabels";
import type {
  AgentToken,
  ChannelVisibility,
  MessageEdit,
  PresenceStatus,
  RelayChannel,
  RelayMessage,
  RelayReaction,
} from "./events";
import type { RelayClient, RelayClientHandlers, RelaySigner } from "./relayClient";

export const NO_CHANNEL = "no channel";
export const NO_ACTIVE_CHANNEL = "no active channel";
export const NO_REACTION = "no reaction";
export const CHAT_NOT_READY = "community chat not ready";
export const DEFAULT_CHANNEL_NAME = "general";
export const DEFAULT_CHANNEL_ABOUT = "General default channel";
/** How often one client tries the default channel's join (or creation) when the relay refuses it. */
export const DEFAULT_CHANNEL_ATTEMPTS = 3;
/** A final message this much older than the agent stream's first token still ends the stream. */
export const STREAM_END_SLACK_MS = 1_000;
/** At most this many dropped relay frames are written to the error log per client. */
export const DROPPED_FRAME_LOG_LIMIT = 20;

/** The part of the relay client the model uses. */
export type RelayClientPort = Pick<
  RelayClient,
  | "connect"
  | "disconnect"
  | "syncInboxSubscriptions"
  | "subscribeMembership"
  | "subscribeCommunityMembers"
  | "subscribeMessages"
  | "unsubscribeMessages"
  | "subscribeProfiles"
  | "subscribePresence"
  | "fetchProfile"
  | "publishPresence"
  | "publishProfile"
  | "createChannel"
  | "joinChannel"
  | "leaveChannel"
  | "sendMessage"
  | "sendReaction"
  | "deleteEvent"
  | "openDm"
>;

/** The live agent stream as far as ending it goes. */
export interface AgentStreamView {
  agentPubkey: string;
  channelId: string;
  text: string;
  /** Milliseconds, when its first token came. */
  startedAt: number;
  sessionKey: string | null;
}

/** What the model needs from the page around it; the hook passes the real services. */
export interface RelayModelDeps {
  createClient(tenantUrl: string, signEvent: RelaySigner, handlers: RelayClientHandlers): RelayClientPort;
  signEvent: RelaySigner;
  getOrCreateIdentity(): Promise<IdentityInfo>;
  cachedBrowserIdentity(): IdentityInfo | null;
  isPreviewHost(): boolean;
  recordBootPhase(phase: string, detail?: string): void;
  /** Schedules the callback at the next display frame; gives its cancellation. */
  nextFrame(callback: () => void): () => void;
  appendAgentToken(token: AgentToken & { sessionKey: string | null }): void;
  getAgentStream(): AgentStreamView | null;
  clearAgentStream(): void;
  addMessageEdit(edit: MessageEdit): void;
  /** Appends a report to the shell error log; never fails. */
  writeErrorLog(text: string): void;
}

export interface CommunityRelayData {
  connectionState: string;
  connectionDetail: string | undefined;
  publicKey: string | null;
  identityReady: boolean;
  identitySettled: boolean;
  identityCreated: boolean;
  identityError: string | null;
  channels: readonly RelayChannel[];
  channelMembers: ReadonlyMap<string, ReadonlySet<string>>;
  communityMembers: ReadonlySet<string>;
  channelsLoading: boolean;
  messages: readonly RelayMessage[];
  messagesByChannel: ReadonlyMap<string, readonly RelayMessage[]>;
  reactions: readonly RelayReaction[];
  reactionsByChannel: ReadonlyMap<string, readonly RelayReaction[]>;
  messagesLoading: boolean;
  transcriptReadyChannelIds: ReadonlySet<string>;
  activeChannelId: string | null;
  userProfiles: ReadonlyMap<string, MemberProfile>;
  presenceByPubkey: ReadonlyMap<string, PresenceStatus>;
  boundTenantUrl: string | null;
}

export interface CommunityRelayActions {
  setActiveChannelId(channelId: string | null): void;
  sendMessage(text: string): Promise<SignedEvent | undefined>;
  sendMessageToChannel(channelId: string, text: string, extraTags?: string[][]): Promise<SignedEvent | undefined>;
  sendReaction(channelId: string, targetId: string, targetAuthor?: string, emoji?: string): Promise<SignedEvent>;
  deleteReaction(channelId: string, reactionId: string): Promise<void>;
  createChannel(name: string, about?: string, visibility?: ChannelVisibility): Promise<string>;
  joinChannelMember(channelId: string, pubkey: string): Promise<void>;
  leaveChannel(channelId: string): Promise<void>;
  ensureDefaultChannel(): Promise<string | undefined>;
  ensureMemberDm(peer: string): Promise<string>;
  openDm(peer: string): Promise<string>;
  subscribeProfiles(pubkeys: readonly string[]): void;
  subscribePresence(pubkeys: readonly string[]): void;
  publishPresence(status: string): Promise<void>;
  fetchProfile(pubkey: string): Promise<MemberProfile | null>;
  publishProfile(profile: Record<string, unknown>): Promise<void>;
  reconnect(): Promise<void>;
}

/** The result of `useCommunityRelay`. */
export type CommunityRelay = CommunityRelayData & CommunityRelayActions;

/** The model's data as it writes it. */
export type Data = { -readonly [K in keyof CommunityRelayData]: CommunityRelayData[K] };

export const lower = (key: string): string => key.trim().toLowerCase();

export function emptyData(tenantUrl: string | null): Data {
  return {
    connectionState: "connecting",
    connectionDetail: undefined,
    publicKey: null,
    identityReady: false,
    identitySettled: false,
    identityCreated: false,
    identityError: null,
    channels: [],
    channelMembers: new Map(),
    communityMembers: new Set(),
    channelsLoading: true,
    messages: [],
    messagesByChannel: new Map(),
    reactions: [],
    reactionsByChannel: new Map(),
    messagesLoading: true,
    transcriptReadyChannelIds: new Set(),
    activeChannelId: null,
    userProfiles: new Map(),
    presenceByPubkey: new Map(),
    boundTenantUrl: tenantUrl,
  };
}

export function sameChannel(a: RelayChannel, b: RelayChannel): boolean {
  return a.name === b.name && a.about === b.about && a.visibility === b.visibility && a.channelType === b.channelType && a.createdBy === b.createdBy;
}

export function sameProfile(a: MemberProfile | undefined, b: MemberProfile): boolean {
  return a !== undefined && a.displayName === b.displayName && a.name === b.name && a.nip05 === b.nip05;
}

/** A listing or member event waiting for the next frame. */
export type ListingEntry =
  | { kind: "channel"; channel: RelayChannel }
  | { kind: "member"; channelId: string; pubkey: string }
  | { kind: "communityMember"; pubkey: string };

/** One relay client and everything that belongs to it alone. */
export interface ClientSession {
  client: RelayClientPort;
  sessionKey: string | null;
  tenantUrl: string;
  pubkey: string;
  queue: RelayMessage[];
  /** Listing and member events not applied yet, in arrival order. */
  listing: ListingEntry[];
  cancelFrame: (() => void) | null;
  // What the subscriptions were last made for (null: nothing open).
  messagesKey: string | null;
  messagesOpen: boolean;
  membershipKey: string | null;
  inboxChannels: readonly RelayChannel[] | null;
  inboxMembers: ReadonlyMap<string, ReadonlySet<string>> | null;
  /**
   * The client's channel listing has really ended (its end of stored events, or its time limit on
   * a live connection). `channelsLoading` also ends on "error" or "disconnected", which lists nothing.
   */
  listed: boolean;
  /** Dropped relay frames written to the error log so far. */
  droppedFrames: number;
  // The default channel: done for this client, a run under way, refusals so far, and the inputs of
  // the last refused run (it runs again only when they change).
  defaultDone: boolean;
  defaultRunning: boolean;
  defaultFailures: number;
  defaultFailedFor: readonly RelayChannel[] | null;
}
