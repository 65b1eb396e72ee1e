// The live model of one community's chat, kept without React: the member's identity, one relay
// client per community, what its handlers report (channels, members, messages, reactions,
// profiles, presence), the subscriptions kept in step with what the member looks at, and the chat
// actions. `useCommunityRelay` wraps it; tests and benchmarks drive it directly.
//
// Every value the view reads is replaced, never changed in place, when anything in it changes;
// values that did not change keep their identity. A client that has been replaced (another
// community, another identity) changes nothing any more: its handlers, its queued batch, its
// pending frame and the continuations of its actions all check that it is still the current one.
//
// The channel listing, its members and the community's members come in thousands of events on a
// big community: they wait in the client's queue and go in together at the next display frame
// (once per frame, not one state change and one round of subscriptions each), as messages do. The
// listing's end, a change of the connection and every action first apply what waits, so they see
// the events in the order the relay sent them.
//
// This module keeps the model's lifetime (the identity, and the client of the current key and
// community) and puts its parts together: the shapes (relayModelTypes), the store the view reads
// (relayModelStore), the rows and how news changes them (relayModelRows), a client's handlers and
// queue (relayModelSession), the subscriptions and the default channel (relayModelSync) and the
// actions (relayModelActions).
import { communityCachePolicy } from "./community/communityReadiness";
import { communitySessionKey } from "./community/keys";
import { getCommunitySnapshot, hasRelayRows } from "./community/snapshots";
import { failureText } from "./relayProtocol";
import { makeActions } from "./relayModelActions";
import { ChatRows } from "./relayModelRows";
import { drainSession, failConnect, newSession, sessionHandlers, type ModelContext } from "./relayModelSession";
import { ModelStore } from "./relayModelStore";
import { keepInStep } from "./relayModelSync";
import { emptyData, lower, type ClientSession, type CommunityRelay, type CommunityRelayActions, type RelayModelDeps } from "./relayModelTypes";

export {
  CHAT_NOT_READY,
  DEFAULT_CHANNEL_ABOUT,
  DEFAULT_CHANNEL_ATTEMPTS,
  DEFAULT_CHANNEL_NAME,
  DROPPED_FRAME_LOG_LIMIT,
  NO_ACTIVE_CHANNEL,
  NO_CHANNEL,
  NO_REACTION,
  STREAM_END_SLACK_MS,
  type AgentStreamView,
  type CommunityRelay,
  type CommunityRelayActions,
  type CommunityRelayData,
  type RelayClientPort,
  type RelayModelDeps,
} from "./relayModelTypes";

export class CommunityRelayModel {
  private readonly deps: RelayModelDeps;
  private tenantUrl: string;
  private readonly store: ModelStore;
  private readonly rows: ChatRows;
  private readonly context: ModelContext;
  private session: ClientSession | null = null;
  private previousSessionKey: string | null = null;
  private identityStarted = false;
  private mounted = false;
  private readonly actions: CommunityRelayActions;

  constructor(tenantUrl: string, deps: RelayModelDeps) {
    this.deps = deps;
    this.tenantUrl = tenantUrl;
    // What the client queued for a frame goes in just before the listeners hear of that frame.
    this.store = new ModelStore(emptyData(null), deps, () => drainSession(this.context));
    this.rows = new ChatRows(this.store);
    this.context = {
      deps,
      store: this.store,
      rows: this.rows,
      current: () => this.session,
      afterChange: () => keepInStep(this.context, this.actions),
    };
    const cached = deps.cachedBrowserIdentity();
    if (cached && !deps.isPreviewHost()) {
      const snapshot = getCommunitySnapshot(communitySessionKey(cached.publicKey, tenantUrl));
      if (snapshot) {
        this.rows.applySnapshot(snapshot);
        this.store.data.channelsLoading = false;
        this.store.data.messagesLoading = false;
      }
    }
    this.actions = makeActions(this.context);
    this.store.open(this.actions);
  }

  // ---- the store the hook reads -----------------------------------------------------------------

  readonly getState = (): CommunityRelay => this.store.getState();

  readonly subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  /** How many fresh states were published (each one a changed value). */
  version(): number {
    return this.store.version();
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
    const { store } = this;
    this.identityStarted = true;
    const cached = this.deps.cachedBrowserIdentity();
    if (cached) this.deps.recordBootPhase("identity", "cached");
    if (cached && !this.deps.isPreviewHost()) {
      store.transact(() => {
        store.set("publicKey", lower(cached.publicKey));
        store.set("identityReady", true);
      });
    }
    this.deps.getOrCreateIdentity().then(
      (identity) => {
        store.transact(() => {
          store.set("publicKey", lower(identity.publicKey));
          store.set("identityCreated", identity.created);
          store.set("identityReady", true);
          store.set("identitySettled", true);
          store.set("identityError", null);
        });
        this.deps.recordBootPhase("identity", identity.created ? "created" : "ready");
        this.ensureClient();
      },
      (error: unknown) => {
        const text = failureText(error);
        store.transact(() => {
          store.set("identityError", text);
          store.set("connectionState", "error");
          store.set("connectionDetail", text);
          store.set("channelsLoading", false);
          store.set("messagesLoading", false);
        });
        this.deps.recordBootPhase("identity", "error");
      },
    );
  }

  /** Makes the client of the current key and tenant URL unless it exists already. */
  private ensureClient(): void {
    const pubkey = this.store.data.publicKey;
    if (!this.mounted || !this.store.data.identitySettled || pubkey === null) return;
    const current = this.session;
    if (current && current.pubkey === pubkey && current.tenantUrl === this.tenantUrl) return;
    this.store.transact(() => {
      this.retireSession();
      this.startSession(pubkey, this.tenantUrl);
    });
  }

  private startSession(pubkey: string, tenantUrl: string): void {
    const { store } = this;
    const sessionKey = communitySessionKey(pubkey, tenantUrl);
    const snapshot = getCommunitySnapshot(sessionKey);
    const policy = communityCachePolicy({
      previousSessionKey: this.previousSessionKey,
      nextSessionKey: sessionKey,
      hasLiveRows: store.data.channels.length > 0,
      hasSettledCachedRows: hasRelayRows(snapshot),
    });
    store.set("boundTenantUrl", tenantUrl);
    const session = newSession(sessionKey, tenantUrl, pubkey);
    session.client = this.deps.createClient(tenantUrl, this.deps.signEvent, sessionHandlers(this.context, session));
    if (policy === "restore" && snapshot) {
      this.rows.applySnapshot(snapshot);
      store.set("channelsLoading", false);
      store.set("messagesLoading", (snapshot.messagesByChannel.get(snapshot.activeChannelId ?? "") ?? []).length === 0);
    } else if (policy === "reset") {
      const kept = { ...store.data };
      store.data = emptyData(tenantUrl);
      for (const key of ["publicKey", "identityReady", "identitySettled", "identityCreated", "identityError"] as const) {
        (store.data as Record<string, unknown>)[key] = kept[key];
      }
      store.data.transcriptReadyChannelIds = kept.transcriptReadyChannelIds;
      this.rows.forgetPlaceholders();
      store.markChanged();
    } else {
      store.set("channelsLoading", false);
      const active = store.data.activeChannelId;
      store.set("messagesLoading", active === null || (store.data.messagesByChannel.get(active) ?? []).length === 0);
    }
    this.session = session;
    this.previousSessionKey = sessionKey;
    store.set("connectionState", "connecting");
    store.set("connectionDetail", undefined);
    this.deps.recordBootPhase("relay", "connecting");
    session.client.connect().catch((error: unknown) => {
      if (this.session !== session) return;
      failConnect(this.context, error);
    });
  }

  /** The current client's state is saved under its own key, and the client stops for good. */
  private retireSession(): void {
    const session = this.session;
    if (!session) return;
    this.session = null;
    session.cancelFrame?.();
    session.cancelFrame = null;
    // Its queued events still belong to its community: into the snapshot with them.
    if (session.queue.length > 0 || session.listing.length > 0) {
      this.store.transact(() => {
        this.rows.applyListing(session.listing.splice(0));
        this.rows.applyBatch(session.queue.splice(0));
      });
    }
    this.rows.saveSnapshot(session);
    session.client.disconnect();
  }
}
