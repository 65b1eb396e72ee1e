// The live model of one community's chat, kept without React: the member's identity, one relay
// client per community, what its handlers report (channels, members, messages, reactions,
// profiles, presence), the subscriptions kept in step with what the member looks at, and the chat
// actions. `useCommunityRelay` wraps it; tests and benchmarks drive it directly.
//
// Every value the view reads is replaced, never changed in place, when anything in it changes;
// values that did not change keep their identity. A client that has been replaced (another
// community, another identity) changes nothing any more: its handlers, its queued batch, its
// pending frame and the continuations of its actions all check that it is still the current one.
import type { IdentityInfo, SignedEvent } from "../platform/identity";
import { isRemoteTenant } from "../platform/serviceConfig";
import { isInternalChannelName } from "./sidebarEntries";
import { communityCachePolicy } from "./community/communityReadiness";
import { communitySessionKey } from "./community/keys";
import {
  getCommunitySnapshot,
  hasRelayRows,
  putCommunitySnapshot,
  type CommunitySnapshot,
} from "./community/snapshots";
import { parseProfileContent, type MemberProfile } from "./memberLabels";
import { findDmChannelWith } from "./channels";
import type {
  AgentToken,
  ChannelVisibility,
  MessageEdit,
  Presence,
  PresenceStatus,
  RelayChannel,
  RelayMessage,
  RelayReaction,
} from "./events";
import { messageFromEvent } from "./events";
import { groupByChannel, mergeMessages } from "./messageBatch";
import { randomChannelId } from "./relayHelpers";
import type { DmChannelFinder, RelayClient, RelayClientHandlers, RelaySigner } from "./relayClient";
import { RelayNotSentError, messageSubscriptionId } from "./relayClient";
import { localChannelRecord, mergeChannelRecord } from "./tags";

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

type Data = { -readonly [K in keyof CommunityRelayData]: CommunityRelayData[K] };

const lower = (key: string): string => key.trim().toLowerCase();

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

function emptyData(tenantUrl: string | null): Data {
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

function sameChannel(a: RelayChannel, b: RelayChannel): boolean {
  return a.name === b.name && a.about === b.about && a.visibility === b.visibility && a.channelType === b.channelType && a.createdBy === b.createdBy;
}

function sameProfile(a: MemberProfile | undefined, b: MemberProfile): boolean {
  return a !== undefined && a.displayName === b.displayName && a.name === b.name && a.nip05 === b.nip05;
}

/** One relay client and everything that belongs to it alone. */
interface ClientSession {
  client: RelayClientPort;
  sessionKey: string | null;
  tenantUrl: string;
  pubkey: string;
  queue: RelayMessage[];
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

export class CommunityRelayModel {
  private data: Data;
  private published: CommunityRelay;
  /** Changes were committed since `published` was made. */
  private stale = false;
  private readonly deps: RelayModelDeps;
  private tenantUrl: string;
  private readonly listeners = new Set<() => void>();
  private depth = 0;
  private changed = false;
  private publications = 0;
  private cancelNotify: (() => void) | null = null;
  // Collections of `data` made since the last publication: those may be changed in place.
  private fresh = new Set<unknown>();
  private session: ClientSession | null = null;
  private previousSessionKey: string | null = null;
  private identityStarted = false;
  private mounted = false;
  /** Channels whose record is the stand-in `onMember` made; the first real record replaces it. */
  private readonly placeholderChannels = new Set<string>();
  private defaultRun: Promise<unknown> = Promise.resolve();
  private readonly actions: CommunityRelayActions;

  constructor(tenantUrl: string, deps: RelayModelDeps) {
    this.deps = deps;
    this.tenantUrl = tenantUrl;
    this.data = emptyData(null);
    const cached = deps.cachedBrowserIdentity();
    if (cached && !deps.isPreviewHost()) {
      const snapshot = getCommunitySnapshot(communitySessionKey(cached.publicKey, tenantUrl));
      if (snapshot) {
        this.applySnapshot(snapshot);
        this.data.channelsLoading = false;
        this.data.messagesLoading = false;
      }
    }
    this.actions = this.makeActions();
    this.changed = false;
    this.published = { ...this.data, ...this.actions };
  }

  // ---- the store the hook reads -----------------------------------------------------------------

  readonly getState = (): CommunityRelay => {
    if (this.stale) {
      // From here on its collections are someone's: a change copies them first.
      this.stale = false;
      this.fresh = new Set();
      this.published = { ...this.data, ...this.actions };
    }
    return this.published;
  };

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** Runs the change as one publication (a fresh state, if anything changed); listeners hear at the next frame. */
  private transact(change: () => void): void {
    this.depth += 1;
    try {
      change();
    } finally {
      this.depth -= 1;
      if (this.depth === 0 && this.changed) this.commit();
    }
  }

  private commit(): void {
    this.changed = false;
    // The fresh state is made when it is read: until then the collections written since the last
    // read are changed in place, so thousands of listing records copy a map a few times, not once each.
    this.stale = true;
    this.publications += 1;
    // Listeners hear of it at the next frame, once however many changes came in between: a
    // community's listing of thousands of records renders a few times, not once per record.
    this.cancelNotify ??= this.deps.nextFrame(() => {
      this.cancelNotify = null;
      for (const listener of [...this.listeners]) listener();
    });
  }

  /** How many fresh states were published (each one a changed value). */
  version(): number {
    return this.publications;
  }

  private set<K extends keyof Data>(key: K, value: Data[K]): void {
    if (Object.is(this.data[key], value)) return;
    this.data[key] = value;
    this.changed = true;
  }

  /** The collection is kept by a reader: the next change copies it first. */
  private seal<T extends object>(value: T): T {
    this.fresh.delete(value);
    return value;
  }

  // Writable copies of the collections: one that was read is copied once before it changes.
  private own<T extends object>(value: T, copy: (v: T) => T): T {
    if (this.fresh.has(value)) return value;
    const next = copy(value);
    this.fresh.add(next);
    this.changed = true;
    return next;
  }

  private channelsW(): RelayChannel[] {
    const next = this.own(this.data.channels as RelayChannel[], (v) => [...v]);
    this.data.channels = next;
    return next;
  }

  private mapW<K extends "channelMembers" | "messagesByChannel" | "reactionsByChannel" | "userProfiles" | "presenceByPubkey">(
    key: K,
  ): Map<string, Data[K] extends ReadonlyMap<string, infer V> ? V : never> {
    type V = Data[K] extends ReadonlyMap<string, infer W> ? W : never;
    const next = this.own(this.data[key] as unknown as Map<string, V>, (v) => new Map(v));
    (this.data as Record<K, unknown>)[key] = next;
    return next;
  }

  private setW<K extends "communityMembers" | "transcriptReadyChannelIds">(key: K): Set<string> {
    const next = this.own(this.data[key] as Set<string>, (v) => new Set(v));
    this.data[key] = next;
    return next;
  }

  private memberSetW(channelId: string): Set<string> {
    const members = this.mapW("channelMembers");
    const known = members.get(channelId) as Set<string> | undefined;
    const next = known ? this.own(known, (v) => new Set(v)) : this.own(new Set<string>(), (v) => v);
    members.set(channelId, next);
    return next;
  }

  // ---- lifetime -----------------------------------------------------------------------------------

  /** The hook is mounted: obtain the identity (once) and, once it is known, connect. */
  mount(): void {
    this.mounted = true;
    if (!this.identityStarted) this.startIdentity();
    else this.ensureClient();
  }

  /** The hook ends: the state is saved as a snapshot and the client disconnected. */
  unmount(): void {
    this.mounted = false;
    this.retireSession();
  }

  setTenantUrl(tenantUrl: string): void {
    if (tenantUrl === this.tenantUrl) return;
    this.tenantUrl = tenantUrl;
    this.ensureClient();
  }

  private startIdentity(): void {
    this.identityStarted = true;
    const cached = this.deps.cachedBrowserIdentity();
    if (cached) this.deps.recordBootPhase("identity", "cached");
    if (cached && !this.deps.isPreviewHost()) {
      this.transact(() => {
        this.set("publicKey", lower(cached.publicKey));
        this.set("identityReady", true);
      });
    }
    this.deps.getOrCreateIdentity().then(
      (identity) => {
        this.transact(() => {
          this.set("publicKey", lower(identity.publicKey));
          this.set("identityCreated", identity.created);
          this.set("identityReady", true);
          this.set("identitySettled", true);
          this.set("identityError", null);
        });
        this.deps.recordBootPhase("identity", identity.created ? "created" : "ready");
        this.ensureClient();
      },
      (error: unknown) => {
        const text = failureText(error);
        this.transact(() => {
          this.set("identityError", text);
          this.set("connectionState", "error");
          this.set("connectionDetail", text);
          this.set("channelsLoading", false);
          this.set("messagesLoading", false);
        });
        this.deps.recordBootPhase("identity", "error");
      },
    );
  }

  /** Makes the client of the current key and tenant URL unless it exists already. */
  private ensureClient(): void {
    const pubkey = this.data.publicKey;
    if (!this.mounted || !this.data.identitySettled || pubkey === null) return;
    const current = this.session;
    if (current && current.pubkey === pubkey && current.tenantUrl === this.tenantUrl) return;
    this.transact(() => {
      this.retireSession();
      this.startSession(pubkey, this.tenantUrl);
    });
  }

  private startSession(pubkey: string, tenantUrl: string): void {
    const sessionKey = communitySessionKey(pubkey, tenantUrl);
    const snapshot = getCommunitySnapshot(sessionKey);
    const policy = communityCachePolicy({
      previousSessionKey: this.previousSessionKey,
      nextSessionKey: sessionKey,
      hasLiveRows: this.data.channels.length > 0,
      hasSettledCachedRows: hasRelayRows(snapshot),
    });
    this.set("boundTenantUrl", tenantUrl);
    const session: ClientSession = {
      client: undefined as unknown as RelayClientPort,
      sessionKey,
      tenantUrl,
      pubkey,
      queue: [],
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
    session.client = this.deps.createClient(tenantUrl, this.deps.signEvent, this.handlersFor(session));
    if (policy === "restore" && snapshot) {
      this.applySnapshot(snapshot);
      this.set("channelsLoading", false);
      this.set("messagesLoading", (snapshot.messagesByChannel.get(snapshot.activeChannelId ?? "") ?? []).length === 0);
    } else if (policy === "reset") {
      const kept = { ...this.data };
      this.data = emptyData(tenantUrl);
      for (const key of ["publicKey", "identityReady", "identitySettled", "identityCreated", "identityError"] as const) {
        (this.data as Record<string, unknown>)[key] = kept[key];
      }
      this.data.transcriptReadyChannelIds = kept.transcriptReadyChannelIds;
      this.placeholderChannels.clear();
      this.changed = true;
    } else {
      this.set("channelsLoading", false);
      const active = this.data.activeChannelId;
      this.set("messagesLoading", active === null || (this.data.messagesByChannel.get(active) ?? []).length === 0);
    }
    this.session = session;
    this.previousSessionKey = sessionKey;
    this.set("connectionState", "connecting");
    this.set("connectionDetail", undefined);
    this.deps.recordBootPhase("relay", "connecting");
    session.client.connect().catch((error: unknown) => {
      if (this.session !== session) return;
      this.failConnect(error);
    });
  }

  private failConnect(error: unknown): void {
    this.transact(() => {
      this.set("connectionState", "error");
      this.set("connectionDetail", failureText(error));
      this.set("channelsLoading", false);
    });
  }

  /** The current client's state is saved under its own key, and the client stops for good. */
  private retireSession(): void {
    const session = this.session;
    if (!session) return;
    this.session = null;
    session.cancelFrame?.();
    session.cancelFrame = null;
    // Its queued messages still belong to its community: into the snapshot with them.
    if (session.queue.length > 0) this.transact(() => this.applyBatch(session.queue.splice(0)));
    this.saveSnapshot(session);
    session.client.disconnect();
  }

  private saveSnapshot(session: ClientSession): void {
    if (session.sessionKey === null || this.data.channels.length === 0) return;
    const d = this.data;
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
  private applySnapshot(snapshot: CommunitySnapshot): void {
    const profiles = new Map<string, MemberProfile>();
    for (const [key, value] of snapshot.userProfiles) {
      if (typeof value === "object" && value !== null) profiles.set(key, value as MemberProfile);
    }
    const presence = new Map<string, PresenceStatus>();
    for (const [key, value] of snapshot.presenceByPubkey) presence.set(key, value.status);
    const active = snapshot.activeChannelId;
    this.set("channels", snapshot.channels);
    this.set("channelMembers", snapshot.channelMembers);
    this.set("communityMembers", snapshot.communityMembers);
    this.set("messagesByChannel", snapshot.messagesByChannel);
    this.set("reactionsByChannel", snapshot.reactionsByChannel);
    this.set("userProfiles", profiles);
    this.set("presenceByPubkey", presence);
    this.set("activeChannelId", active);
    this.set("messages", active === null ? [] : (snapshot.messagesByChannel.get(active) ?? []));
    this.set("reactions", active === null ? [] : (snapshot.reactionsByChannel.get(active) ?? []));
    this.placeholderChannels.clear();
  }

  // ---- handlers -------------------------------------------------------------------------------------

  private handlersFor(session: ClientSession): RelayClientHandlers {
    // Every handler first checks that its client is still the model's.
    const live =
      <A extends unknown[]>(handler: (...args: A) => void) =>
      (...args: A): void => {
        if (this.session !== session) return;
        this.transact(() => handler(...args));
        this.afterChange();
      };
    return {
      onConnectionState: live((state: string, detail?: string) => {
        this.set("connectionState", state);
        this.set("connectionDetail", detail);
        this.deps.recordBootPhase("relay", state);
        if (state === "error" || state === "disconnected") {
          this.set("channelsLoading", false);
          this.set("messagesLoading", false);
        }
      }),
      onChannel: live((channel: RelayChannel) => this.storeChannel(channel, false)),
      onMember: live((channelId: string, pubkey: string) => {
        if (!this.data.channels.some((c) => c.id === channelId)) {
          this.channelsW().push({ id: channelId, name: "DM", visibility: "private", channelType: "dm" });
          this.placeholderChannels.add(channelId);
        }
        this.addMember(channelId, pubkey);
      }),
      onCommunityMember: live((pubkey: string) => {
        const key = lower(pubkey);
        if (key && !this.data.communityMembers.has(key)) this.setW("communityMembers").add(key);
      }),
      onChannelsEose: live(() => {
        session.listed = true;
        this.set("channelsLoading", false);
        if (this.data.activeChannelId === null) {
          const first = this.data.channels.find((c) => c.visibility !== "private") ?? this.data.channels[0];
          if (first) this.setActive(first.id);
        }
        this.saveSnapshot(session);
      }),
      onAgentToken: live((token: AgentToken) => this.deps.appendAgentToken({ ...token, sessionKey: session.sessionKey })),
      onMessage: live((message: RelayMessage) => {
        this.endStreamFor(session, message);
        session.queue.push(message);
        if (session.cancelFrame === null) {
          session.cancelFrame = this.deps.nextFrame(() => {
            session.cancelFrame = null;
            if (this.session !== session) return;
            this.transact(() => this.applyBatch(session.queue.splice(0)));
            this.afterChange();
          });
        }
      }),
      onReaction: live((reaction: RelayReaction) => {
        const list = this.data.reactionsByChannel.get(reaction.channelId) ?? [];
        if (list.some((r) => r.id === reaction.id)) return;
        this.putReactions(reaction.channelId, [...list, reaction]);
      }),
      onMessageEdit: live((edit: MessageEdit) => this.deps.addMessageEdit(edit)),
      onReactionDeleted: live((eventId: string, channelId: string | undefined, author: string) => {
        const by = lower(author ?? "");
        if (!by) return;
        const channels = channelId !== undefined ? [channelId] : [...this.data.reactionsByChannel.keys()];
        for (const id of channels) {
          const list = this.data.reactionsByChannel.get(id);
          if (!list) continue;
          const kept = list.filter((r) => !(r.id === eventId && lower(r.pubkey) === by));
          if (kept.length !== list.length) this.putReactions(id, kept);
        }
      }),
      onMessagesEose: live((channelId: string) => {
        // The history is in the queue still: applied first, so it shows as one update.
        this.applyBatch(session.queue.splice(0));
        session.cancelFrame?.();
        session.cancelFrame = null;
        if (!this.data.transcriptReadyChannelIds.has(channelId)) this.setW("transcriptReadyChannelIds").add(channelId);
        if (channelId === this.data.activeChannelId) {
          this.set("messages", [...(this.data.messagesByChannel.get(channelId) ?? [])]);
          this.set("messagesLoading", false);
        }
      }),
      onProfile: live((pubkey: string, content: string) => {
        const profile = parseProfileContent(content);
        const key = lower(pubkey);
        if (!profile || !key || sameProfile(this.data.userProfiles.get(key), profile)) return;
        this.mapW("userProfiles").set(key, profile);
      }),
      onPresence: live((presence: Presence) => {
        const key = lower(presence.pubkey);
        if (!key || this.data.presenceByPubkey.get(key) === presence.status) return;
        this.mapW("presenceByPubkey").set(key, presence.status);
      }),
      onPresenceSnapshotEose: live((keys: string[]) => {
        for (const raw of keys) {
          const key = lower(raw);
          if (key && !this.data.presenceByPubkey.has(key)) this.mapW("presenceByPubkey").set(key, "offline");
        }
      }),
      onSubscriptionClosed: live((subscriptionId: string) => {
        const active = this.data.activeChannelId;
        if (active !== null && subscriptionId === messageSubscriptionId(active)) this.set("messagesLoading", false);
      }),
      // Changes nothing in the model: the connection and its subscriptions go on.
      onFrameDropped: (reason: string) => {
        if (this.session !== session || session.droppedFrames >= DROPPED_FRAME_LOG_LIMIT) return;
        session.droppedFrames += 1;
        const more = session.droppedFrames === DROPPED_FRAME_LOG_LIMIT ? " (later ones are not logged)" : "";
        this.deps.writeErrorLog(`--- ${new Date().toISOString()} ---\nchat: dropped a frame from ${session.tenantUrl}: ${reason}${more}\n`);
      },
    };
  }

  /**
   * A message of the streaming agent in its channel ends the stream: when it carries the streamed
   * text, or when it was written after the stream began (a final text may differ from the tokens).
   */
  private endStreamFor(session: ClientSession, message: RelayMessage): void {
    const stream = this.deps.getAgentStream();
    if (!stream || stream.channelId !== message.channelId || lower(stream.agentPubkey) !== lower(message.pubkey)) return;
    if (stream.sessionKey !== session.sessionKey) return;
    if (stream.text === message.content || message.createdAt * 1000 >= stream.startedAt - STREAM_END_SLACK_MS) {
      this.deps.clearAgentStream();
    }
  }

  private storeChannel(channel: RelayChannel, fromPage: boolean): void {
    const channels = this.data.channels;
    const index = channels.findIndex((c) => c.id === channel.id);
    if (index < 0) {
      this.channelsW().push(fromPage ? channel : mergeChannelRecord(undefined, channel));
      return;
    }
    const known = channels[index]!;
    const placeholder = this.placeholderChannels.delete(channel.id);
    const next = mergeChannelRecord(placeholder ? undefined : known, channel);
    if (sameChannel(known, next)) return;
    this.channelsW()[index] = next;
  }

  private addMember(channelId: string, pubkey: string): void {
    const key = lower(pubkey);
    if (!key || this.data.channelMembers.get(channelId)?.has(key)) return;
    this.memberSetW(channelId).add(key);
  }

  private putReactions(channelId: string, list: RelayReaction[]): void {
    this.mapW("reactionsByChannel").set(channelId, list);
    if (channelId === this.data.activeChannelId) this.set("reactions", list);
  }

  /** Merges the messages into their channels' lists; the active channel shows them once its history is ready. */
  private applyBatch(batch: readonly RelayMessage[]): void {
    if (batch.length === 0) return;
    const byChannel = this.data.messagesByChannel;
    for (const [channelId, incoming] of groupByChannel(batch)) {
      const list = byChannel.get(channelId) ?? [];
      const merged = mergeMessages(list, incoming);
      if (merged === list) continue;
      this.mapW("messagesByChannel").set(channelId, merged);
      if (channelId === this.data.activeChannelId && this.data.transcriptReadyChannelIds.has(channelId)) {
        this.set("messages", merged);
      }
    }
  }

  private setActive(channelId: string | null): void {
    if (this.data.activeChannelId === channelId) return;
    this.set("activeChannelId", channelId);
    const ready = channelId !== null && this.data.transcriptReadyChannelIds.has(channelId);
    this.set("messages", ready ? (this.data.messagesByChannel.get(channelId) ?? []) : []);
    this.set("reactions", channelId === null ? [] : (this.data.reactionsByChannel.get(channelId) ?? []));
    this.set("messagesLoading", channelId !== null && !ready);
  }

  // ---- subscriptions and the default channel ----------------------------------------------------

  /** Keeps the client's subscriptions in step after every change, then tries the default channel. */
  private afterChange(): void {
    const session = this.session;
    if (!session) return;
    this.transact(() => this.syncSubscriptions(session));
    this.maybeDefaultChannel(session);
  }

  private syncSubscriptions(session: ClientSession): void {
    const d = this.data;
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
        this.set("messages", ready ? (d.messagesByChannel.get(active) ?? []) : []);
        this.set("reactions", d.reactionsByChannel.get(active) ?? []);
        this.set("messagesLoading", !ready);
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
      session.inboxChannels = this.seal(d.channels);
      session.inboxMembers = this.seal(d.channelMembers);
      const ids = new Set<string>();
      for (const channel of d.channels) ids.add(channel.id);
      for (const id of d.channelMembers.keys()) ids.add(id);
      attempt(() => client.syncInboxSubscriptions([...ids]));
    }
  }

  private maybeDefaultChannel(session: ClientSession): void {
    const d = this.data;
    if (session.defaultDone || session.defaultRunning || session.defaultFailures >= DEFAULT_CHANNEL_ATTEMPTS) return;
    // Only after a real listing: before it, "no channel known" says nothing about the relay.
    if (d.connectionState !== "connected" || d.publicKey === null || !session.listed) return;
    if (session.defaultFailedFor !== null && session.defaultFailedFor === d.channels) return;
    session.defaultRunning = true;
    const inputs = this.seal(d.channels);
    const open = d.channels.filter((c) => c.visibility !== "private");
    let run: Promise<unknown>;
    if (open.length === 0) {
      run = this.actions.ensureDefaultChannel();
    } else {
      const general = open.find((c) => c.name.trim().toLowerCase() === DEFAULT_CHANNEL_NAME);
      const pick = general ?? open.find((c) => !isInternalChannelName(c.name));
      run = pick ? this.actions.joinChannelMember(pick.id, d.publicKey) : Promise.resolve();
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

  // ---- actions ------------------------------------------------------------------------------------

  /** The client, when the model has one; the action fails with the text otherwise. */
  private require(text: string, needKey = false): { session: ClientSession; pubkey: string } {
    const session = this.session;
    if (!session || (needKey && this.data.publicKey === null)) throw new Error(text);
    return { session, pubkey: this.data.publicKey ?? session.pubkey };
  }

  /** Runs a change for the session only while it is still the current one. */
  private whileCurrent(session: ClientSession, change: () => void): void {
    if (this.session !== session) return;
    this.transact(change);
    this.afterChange();
  }

  private makeActions(): CommunityRelayActions {
    const sendMessageToChannel = async (channelId: string, text: string, extraTags: string[][] = []) => {
      const session = this.session;
      if (!session || !channelId) throw new RelayNotSentError(NO_CHANNEL);
      const content = text.trim();
      if (content === "" && extraTags.length === 0) return undefined;
      const event = await session.client.sendMessage(channelId, content, extraTags);
      const message = messageFromEvent(event);
      if (!message) return event;
      this.whileCurrent(session, () => {
        // The member's own message goes in at once, with anything still queued before it.
        session.cancelFrame?.();
        session.cancelFrame = null;
        session.queue.push(message);
        this.applyBatch(session.queue.splice(0));
      });
      return event;
    };

    const createChannel = async (name: string, about?: string, visibility: ChannelVisibility = "open") => {
      const { session, pubkey } = this.require(CHAT_NOT_READY, true);
      const id = randomChannelId();
      await session.client.createChannel(id, name, about, visibility);
      await session.client.joinChannel(id, pubkey, "owner");
      this.whileCurrent(session, () => {
        this.addMember(id, pubkey);
        const known = this.data.channels.find((c) => c.id === id);
        this.storeChannel(mergeChannelRecord(known, localChannelRecord(id, name, about, visibility, pubkey)), true);
        this.setActive(id);
      });
      return id;
    };

    const joinChannelMember = async (channelId: string, pubkey: string) => {
      const { session } = this.require(CHAT_NOT_READY);
      await session.client.joinChannel(channelId, pubkey, "member");
      this.whileCurrent(session, () => this.addMember(channelId, pubkey));
    };

    const runDefaultChannel = async (): Promise<string | undefined> => {
      const session = this.session;
      const d = this.data;
      if (!session || isRemoteTenant(session.tenantUrl) || !session.listed || d.channels.length > 0) return undefined;
      return createChannel(DEFAULT_CHANNEL_NAME, DEFAULT_CHANNEL_ABOUT, "open");
    };

    const ensureMemberDm = async (peer: string) => {
      const { session, pubkey } = this.require(CHAT_NOT_READY, true);
      const own = lower(pubkey);
      const other = lower(peer);
      const finder: DmChannelFinder = () => findDmChannelWith(this.data.channels, this.data.channelMembers, own, other);
      const known = finder() as string | undefined;
      if (known !== undefined) return known;
      const id = await session.client.openDm(other, finder);
      this.whileCurrent(session, () => {
        this.addMember(id, own);
        this.addMember(id, other);
        const existing = this.data.channels.find((c) => c.id === id);
        const knownName = existing?.name.trim() ?? "";
        const name = knownName === "" || knownName.toLowerCase() === "dm" ? `dm-${other.slice(0, 8)}` : existing!.name;
        const record: RelayChannel = { id, name, visibility: "private", channelType: "dm" };
        if (existing?.about !== undefined) record.about = existing.about;
        const index = this.data.channels.findIndex((c) => c.id === id);
        if (index < 0) this.channelsW().push(record);
        else if (!sameChannel(this.data.channels[index]!, record)) this.channelsW()[index] = record;
      });
      return id;
    };

    return {
      setActiveChannelId: (channelId) => {
        this.transact(() => this.setActive(channelId));
        this.afterChange();
      },
      sendMessageToChannel,
      sendMessage: (text) => {
        const active = this.data.activeChannelId;
        if (active === null) return Promise.reject(new Error(NO_ACTIVE_CHANNEL));
        return sendMessageToChannel(active, text);
      },
      sendReaction: async (channelId, targetId, targetAuthor, emoji = "+") => {
        const session = this.session;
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
        this.whileCurrent(session, () => {
          const list = this.data.reactionsByChannel.get(channelId) ?? [];
          if (!list.some((r) => r.id === reaction.id)) this.putReactions(channelId, [...list, reaction]);
        });
        return event;
      },
      deleteReaction: async (channelId, reactionId) => {
        const session = this.session;
        if (!session || !reactionId) throw new Error(NO_REACTION);
        await session.client.deleteEvent(reactionId, channelId);
        this.whileCurrent(session, () => {
          const list = this.data.reactionsByChannel.get(channelId);
          if (list?.some((r) => r.id === reactionId)) this.putReactions(channelId, list.filter((r) => r.id !== reactionId));
        });
      },
      createChannel,
      joinChannelMember,
      leaveChannel: async (channelId) => {
        const { session, pubkey } = this.require(CHAT_NOT_READY, true);
        await session.client.leaveChannel(channelId, pubkey);
        this.whileCurrent(session, () => {
          const index = this.data.channels.findIndex((c) => c.id === channelId);
          if (index >= 0) this.channelsW().splice(index, 1);
          if (this.data.channelMembers.has(channelId)) this.mapW("channelMembers").delete(channelId);
          if (this.data.activeChannelId === channelId) this.setActive(null);
        });
      },
      ensureDefaultChannel: () => {
        // One run at a time: a call made while one runs waits for it, then looks again.
        const run = this.defaultRun.then(runDefaultChannel);
        this.defaultRun = run.catch(() => undefined);
        return run;
      },
      ensureMemberDm,
      openDm: ensureMemberDm,
      subscribeProfiles: (pubkeys) => {
        if (this.session && pubkeys.length > 0) this.session.client.subscribeProfiles(pubkeys);
      },
      subscribePresence: (pubkeys) => {
        try {
          this.session?.client.subscribePresence(pubkeys);
        } catch {
          // Not connected: presence comes with the next subscription.
        }
      },
      publishPresence: async (status) => {
        if (this.session) await this.session.client.publishPresence(status);
      },
      fetchProfile: async (pubkey) => {
        if (!this.session) return null;
        const content = await this.session.client.fetchProfile(pubkey);
        return content === null ? null : (parseProfileContent(content) ?? null);
      },
      publishProfile: async (profile) => {
        const { session, pubkey } = this.require(CHAT_NOT_READY);
        await session.client.publishProfile(profile);
        const parsed = parseProfileContent(JSON.stringify(profile));
        this.whileCurrent(session, () => {
          if (parsed && !sameProfile(this.data.userProfiles.get(lower(pubkey)), parsed)) {
            this.mapW("userProfiles").set(lower(pubkey), parsed);
          }
        });
      },
      reconnect: async () => {
        const session = this.session;
        if (!session) return;
        try {
          await session.client.connect();
        } catch (error) {
          if (this.session === session) this.failConnect(error);
        }
      },
    };
  }
}
