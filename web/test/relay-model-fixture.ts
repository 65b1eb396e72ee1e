// A relay client stand-in and the model's other services for tests and benchmarks: the handlers
// the model gives the client are kept so a test can play the relay.
import type { IdentityInfo, SignedEvent } from "../src/platform/identity";
import type { AgentToken, MessageEdit, RelayMessage } from "../src/chat/events";
import type { RelayClientHandlers } from "../src/chat/relayClient";
import { CommunityRelayModel, type AgentStreamView, type RelayClientPort, type RelayModelDeps } from "../src/chat/relayModel";

export const OWN_KEY = "a".repeat(64);
export const PEER_KEY = "b".repeat(64);
export const LOOPBACK_TENANT = "http://127.0.0.1:4100";
export const REMOTE_TENANT = "https://alpha.tavrin.test";

type Call = [name: string, ...args: unknown[]];

let eventSeq = 0;

export function signed(kind: number, content: string, tags: string[][], createdAt = 1_700_000_000): SignedEvent {
  eventSeq += 1;
  return { id: `ev${String(eventSeq).padStart(6, "0")}`, pubkey: OWN_KEY, created_at: createdAt, kind, tags, content, sig: "s" };
}

export function message(id: string, channelId: string, createdAt: number, pubkey = PEER_KEY, content = `text ${id}`): RelayMessage {
  return { id, channelId, pubkey, content, createdAt, tags: [["h", channelId]] };
}

/** Plays the relay client: records calls, resolves publishes unless told to refuse them. */
export class FakeRelayClient implements RelayClientPort {
  readonly calls: Call[] = [];
  /** Method name → the error its next calls fail with. */
  readonly refuse = new Map<string, Error>();
  connectResult: Promise<void> = Promise.resolve();
  openDmResult = "11111111-2222-4333-8444-555555555555";
  disconnected = false;

  constructor(
    readonly tenantUrl: string,
    readonly handlers: RelayClientHandlers,
  ) {}

  private record(name: string, ...args: unknown[]): void {
    this.calls.push([name, ...args]);
  }

  names(): string[] {
    return this.calls.map((c) => c[0]);
  }

  private async publish(name: string, kind: number, content: string, tags: string[][]): Promise<SignedEvent> {
    this.record(name, ...tags.flat(), content);
    const refused = this.refuse.get(name);
    if (refused) throw refused;
    return signed(kind, content, tags);
  }

  connect = (): Promise<void> => {
    this.record("connect");
    return this.connectResult;
  };
  disconnect = (): void => {
    this.record("disconnect");
    this.disconnected = true;
  };
  syncInboxSubscriptions = (ids: readonly string[]): void => this.record("syncInboxSubscriptions", [...ids]);
  subscribeMembership = (key: string): void => this.record("subscribeMembership", key);
  subscribeCommunityMembers = (): void => this.record("subscribeCommunityMembers");
  subscribeMessages = (id: string): void => this.record("subscribeMessages", id);
  unsubscribeMessages = (): void => this.record("unsubscribeMessages");
  subscribeProfiles = (keys: readonly string[]): void => this.record("subscribeProfiles", [...keys]);
  subscribePresence = (keys: readonly string[]): void => {
    this.record("subscribePresence", [...keys]);
    const refused = this.refuse.get("subscribePresence");
    if (refused) throw refused;
  };
  fetchProfile = (key: string): Promise<string | null> => {
    this.record("fetchProfile", key);
    return Promise.resolve(key === PEER_KEY ? JSON.stringify({ display_name: "Bea" }) : null);
  };
  publishPresence = (status: string): Promise<SignedEvent> => this.publish("publishPresence", 20001, status, [["status", status]]);
  publishProfile = (profile: Record<string, unknown>): Promise<SignedEvent> => this.publish("publishProfile", 0, JSON.stringify(profile), []);
  createChannel = (id: string, name: string, about?: string, visibility = "open"): Promise<SignedEvent> =>
    this.publish("createChannel", 9007, "", [["h", id], ["name", name], ["about", about ?? ""], ["visibility", visibility]]);
  joinChannel = (id: string, key: string, role = "member"): Promise<SignedEvent> =>
    this.publish("joinChannel", 9000, "", [["h", id], ["p", key, role]]);
  leaveChannel = (id: string, key: string): Promise<SignedEvent> => this.publish("leaveChannel", 9001, "", [["h", id], ["p", key]]);
  sendMessage = (id: string, content: string, extra: string[][] = []): Promise<SignedEvent> =>
    this.publish("sendMessage", 9, content, [["h", id], ...extra]);
  sendReaction = (id: string, target: string, extra: string[][] = [], content = "+"): Promise<SignedEvent> =>
    this.publish("sendReaction", 7, content, [["e", target], ["h", id], ...extra]);
  deleteEvent = (eventId: string, channelId?: string): Promise<SignedEvent> =>
    this.publish("deleteEvent", 5, "", channelId ? [["e", eventId], ["h", channelId]] : [["e", eventId]]);
  openDm = async (peer: string): Promise<string> => {
    this.record("openDm", peer);
    const refused = this.refuse.get("openDm");
    if (refused) throw refused;
    return this.openDmResult;
  };

  // ---- the relay's side --------------------------------------------------------------------------

  /** Connected, with the channel listing complete (optionally with these channels first). */
  connected(channels: { id: string; name: string; visibility?: "open" | "private" }[] = []): void {
    this.handlers.onConnectionState?.("connected");
    for (const channel of channels) this.handlers.onChannel?.(channel);
    this.handlers.onChannelsEose?.();
  }
}

export interface FakeServices {
  deps: RelayModelDeps;
  clients: FakeRelayClient[];
  /** The newest client. */
  client(): FakeRelayClient;
  phases: string[];
  stream: { current: AgentStreamView | null; tokens: (AgentToken & { sessionKey: string | null })[] };
  edits: MessageEdit[];
  /** What the model wrote to the error log. */
  errorLog: string[];
  identity: { resolve(info: IdentityInfo): void; reject(error: Error): void };
}

export function fakeServices(options: { cached?: IdentityInfo | null; preview?: boolean } = {}): FakeServices {
  const clients: FakeRelayClient[] = [];
  const phases: string[] = [];
  const edits: MessageEdit[] = [];
  const errorLog: string[] = [];
  const stream: FakeServices["stream"] = { current: null, tokens: [] };
  let resolve!: (info: IdentityInfo) => void;
  let reject!: (error: Error) => void;
  const identity = new Promise<IdentityInfo>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  const deps: RelayModelDeps = {
    createClient: (tenantUrl, _sign, handlers) => {
      const client = new FakeRelayClient(tenantUrl, handlers);
      clients.push(client);
      return client;
    },
    signEvent: () => Promise.reject(new Error("the fake client signs")),
    getOrCreateIdentity: () => identity,
    cachedBrowserIdentity: () => options.cached ?? null,
    isPreviewHost: () => options.preview ?? false,
    recordBootPhase: (phase, detail) => phases.push(detail === undefined ? phase : `${phase}:${detail}`),
    nextFrame: (callback) => {
      const frame = requestAnimationFrame(callback);
      return () => cancelAnimationFrame(frame);
    },
    appendAgentToken: (token) => {
      stream.tokens.push(token);
      const current = stream.current;
      if (current && current.channelId === token.channelId && current.agentPubkey === token.agentPubkey) current.text += token.token;
      else stream.current = { agentPubkey: token.agentPubkey, channelId: token.channelId, text: token.token, startedAt: Date.now(), sessionKey: token.sessionKey };
    },
    getAgentStream: () => stream.current,
    clearAgentStream: () => {
      stream.current = null;
    },
    addMessageEdit: (edit) => edits.push(edit),
    writeErrorLog: (text) => errorLog.push(text),
  };
  return {
    deps,
    clients,
    client: () => {
      const last = clients[clients.length - 1];
      if (!last) throw new Error("no client was made");
      return last;
    },
    phases,
    stream,
    edits,
    errorLog,
    identity: { resolve, reject },
  };
}

/** A mounted model whose identity is the own key, with its first client made. */
export async function startedModel(
  tenantUrl = LOOPBACK_TENANT,
  options: Parameters<typeof fakeServices>[0] = {},
): Promise<{ model: CommunityRelayModel; services: FakeServices; /** Fresh states published so far. */ updates: () => number }> {
  const services = fakeServices(options);
  const model = new CommunityRelayModel(tenantUrl, services.deps);
  model.mount();
  services.identity.resolve({ publicKey: OWN_KEY, created: false });
  await Promise.resolve();
  await Promise.resolve();
  return { model, services, updates: () => model.version() };
}
