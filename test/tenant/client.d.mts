// Types of the test tenant's control client (client.mjs) and of the records its calls exchange.

export interface NostrEvent {
  id: string;
  pubkey: string;
  created_at: number;
  kind: number;
  tags: string[][];
  content: string;
  sig: string;
}

export interface EventTemplate {
  kind: number;
  content?: string;
  tags?: string[][];
  created_at?: number;
}

/** A NIP-01 filter; tag filters are "#" and one letter. */
export interface Filter {
  ids?: string[];
  authors?: string[];
  kinds?: number[];
  since?: number;
  until?: number;
  limit?: number;
  [tag: `#${string}`]: string[] | undefined;
}

export type FixtureName = "alice" | "bob" | "carol" | "dave" | "mallory" | "localAgent" | "tenantAgent";

export interface FixtureIdentity {
  role: string;
  /** 64-hex secret key: fixed and public, for tests only. */
  secretKey: string;
  publicKey: string;
}

/** Who signs: a fixture, the tenant's relay key, or any 64-hex secret key. */
export type Signer = FixtureName | "relay" | (string & {});
/** A key named by fixture, "relay", or as a 64-hex public key. */
export type KeyRef = FixtureName | "relay" | (string & {});

export interface TenantInfo {
  id: string;
  /** True for a tenant on a host of the test tenant domain (wss and https). */
  remote: boolean;
  /** The host the page uses: "127.0.0.1:<port>", or the test domain host in remote mode. */
  host: string;
  port: number;
  /** Where the tenant listens: "127.0.0.1:<port>". */
  address: string;
  /** The relay URL: "ws://127.0.0.1:<port>" or "wss://<host>". */
  url: string;
  /** The HTTP origin of the relay: "http://127.0.0.1:<port>" or "https://<host>". */
  origin: string;
  /** The relay's signing key (NIP-11 "pubkey" and "self"). */
  relayPubkey: string;
  /** Remote mode: base64 SHA-256 of the certificate key's SPKI, for Chromium's SPKI list. */
  spki?: string;
  /** Remote mode: the test authority's certificate, as a file and as PEM text. */
  caFile?: string;
  caPem?: string;
}

export interface Rules {
  requireAuth: boolean;
  authWindowSeconds: number;
  selfJoinOpen: boolean;
  adminRoles: string[];
  relayOnlyKinds: number[];
  maxUploadBytes: number;
  mediaGetNeedsAuth: boolean;
}

export interface AgentReplyOptions {
  group: string;
  /** Who streams and posts (default "localAgent"). */
  as?: Signer;
  tokens: string[];
  /** Between tokens (default 50 ms). */
  intervalMs?: number;
  final?: string;
  /** The "author" tag of the tokens (default "Agent"). */
  author?: string;
}

export interface AgentReplyResult {
  cancelled: boolean;
  tokens: { ok: boolean; message: string }[];
  final: { ok: boolean; message: string; event: NostrEvent } | null;
}

export interface CreateTenantOptions {
  /** Default: any free port. */
  port?: number;
  /** Remote mode: "tavrin.test" or a subdomain of it (any domain name with `anyDomain`). */
  host?: string;
  /**
   * The host may be a name outside the test tenant domain: a deployment's own host (the update
   * host, say) that a test program's network routes to this tenant.
   */
  anyDomain?: boolean;
  /** The relay's secret key (64 hex); default a fresh one. */
  relayKey?: string;
  rules?: Partial<Rules>;
}

/** Reads wait on the tenant until at least `count` entries match (default: answer at once). */
export interface Wait {
  count?: number;
  /** Default 5,000 ms; the call fails when it passes. */
  timeoutMs?: number;
}

export interface Once {
  /** How many occurrences it applies to (default 1). */
  times?: number;
  /** Until cleared. */
  always?: boolean;
}

export interface FrameEntry {
  seq: number;
  conn: string;
  /** The connection's logged-in key when the frame passed, or null. */
  pubkey: string | null;
  dir: "in" | "out";
  at: number;
  type: string | null;
  sub?: string;
  kind?: number;
  id?: string;
  text: string;
}

export interface FrameQuery extends Wait {
  conn?: string;
  dir?: "in" | "out";
  type?: string;
  sub?: string;
  subPrefix?: string;
  kind?: number;
  id?: string;
  pubkey?: string;
  /** Only entries after this sequence number. */
  since?: number;
}

export interface ConnectionInfo {
  id: string;
  open: boolean;
  pubkey: string | null;
  pubkeys: string[];
  challenge: string | null;
  host: string;
  path: string;
  remote: string;
  subscriptions: Record<string, Filter[]>;
  openedAt: number;
  closedAt: number | null;
  closeCode: number | null;
}

export interface RequestEntry {
  id: string;
  at: number;
  method: string;
  path: string;
  query: string;
  headers: Record<string, string | string[] | undefined>;
  bodySize: number;
  /** Bodies up to 64 KiB: text bodies as text, others in base64. */
  body?: string;
  bodyBase64?: string;
  status: number | null;
}

export interface RequestQuery extends Wait {
  method?: string;
  path?: string;
  pathPrefix?: string;
  since?: number;
}

export interface UploadEntry {
  sha256: string;
  type: string;
  size: number;
  uploader: string;
  uploaded: number;
  ext: string;
  filename?: string;
}

export interface GroupInfo {
  id: string;
  name: string;
  about: string;
  visibility: "open" | "private";
  channelType: "group" | "dm";
  owner: string | null;
  /** member key -> role */
  members: Record<string, string>;
}

export interface MakeGroupOptions {
  /** Default: a fresh UUID. */
  id?: string;
  name?: string;
  about?: string;
  visibility?: "open" | "private";
  channelType?: "group" | "dm";
  owner?: KeyRef;
  /** Members as plain members, or key -> role. */
  members?: KeyRef[] | Record<string, string>;
}

export interface ScriptOptions {
  /** Default "*": any method. */
  method?: string;
  /** Exact, or a prefix ending in "*". */
  path: string;
  /** Without a status the usual answer follows after `delay`. */
  status?: number;
  /** Text as it is; anything else as JSON. */
  body?: unknown;
  headers?: Record<string, string>;
  delay?: number;
  /** Default: until removed. */
  times?: number;
}

export type ServiceName = "presenter" | "harness" | "brain";

/** A member of the directory stand-in; seeding takes a fixture name as `pubkey` too. */
export interface DirectoryMember {
  pubkey: string;
  email: string;
  displayName: string;
  appRole: string;
  appStatus: string;
}

export interface DirectoryInvite {
  id: string;
  email: string;
  appRole: string;
  code: string;
  expiresAt: string;
  redeemedAt: string | null;
  revokedAt?: string;
}

/** The directory stand-in's state (`directory()`); `directorySeed` replaces the fields it is given. */
export interface DirectoryState {
  members: DirectoryMember[];
  invites: DirectoryInvite[];
  bots: { id: string; slug: string; displayName: string }[];
  catalog: Record<string, unknown>[];
  connectors: { type: string; status: string; hint: string; errorMessage: string }[];
  /** Bot slug -> records. */
  skills: Record<string, Record<string, unknown>[]>;
  routines: Record<string, Record<string, unknown>[]>;
  templates: Record<string, unknown>[];
  roleGrants: Record<string, Record<string, boolean>>;
  botGrants: Record<string, Record<string, boolean>>;
  /** Member key -> the last unread badge count. */
  badges: Record<string, number>;
  /** Member key -> conversation id -> the last read time (seconds); a seed may name a fixture instead of a key. */
  readCursors: Record<string, Record<string, number>>;
  weekly: { percent: number; resetInDays: number };
  onDemand: { spentUsd: number; capUsd?: number; unlimited: boolean };
  phoneSystem: unknown;
  calls: Record<string, unknown>[];
  /** Support tickets, newest first. */
  tickets: Record<string, unknown>[];
  /** The factory card new tickets get ("<id>" stands for the ticket's id), or null. */
  factoryCardUrl: string | null;
  /** Why GitHub refuses the next tokens ("POST /connectors/github" saves them in "error"); null: verified. */
  githubVerifyError: string | null;
  /** The host pool desks are minted on (the build's isolated-computer host); null: the host asked. */
  computerHost: string | null;
  /** Every desk "POST /computer/session" minted, oldest first. */
  computerSessions: ComputerSession[];
  /** Community host ("X-Community-Host") -> its CRM. */
  crm: Record<string, DirectoryCrm>;
}

/** A pool desk: its harness under "/s/<id>/harness" and its viewer under "/s/<id>/desktop", both behind `token`. */
export interface ComputerSession {
  id: string;
  token: string;
  botId: string;
  botInstanceId: string;
  shared: boolean;
  pubkey: string;
  harnessUrl: string;
  desktopUrl: string;
  at: string;
}

/**
 * One community's CRM as the stand-in stores it: contacts {firstName, lastName, email1,
 * contactPhone1, title, lifecycleStage, companyId}, companies {label, industry, websiteUrl, email1},
 * opportunities {label, description, salesStageId, estimatedAmount, estimatedClose, companyId,
 * primaryContactId}, activities {type, body, contactId, opportunityId}, tasks {label, status,
 * contactId, dueDate}. Answers add the labels (a contact's `name` and `companyLabel`, an
 * opportunity's `salesStageLabel`, `companyLabel` and `primaryContactName`, a task's `contactName`).
 */
export interface DirectoryCrm {
  /** The pipeline's stages in order (five by default). */
  stages: { id: string; label: string }[];
  contacts: Record<string, unknown>[];
  companies: Record<string, unknown>[];
  opportunities: Record<string, unknown>[];
  activities: Record<string, unknown>[];
  tasks: Record<string, unknown>[];
}

export type DirectorySeed = Partial<Omit<DirectoryState, "members" | "botGrants" | "badges" | "invites" | "connectors" | "computerSessions" | "crm">> & {
  /** Community host -> the collections given (records without an id get one; stages default to five). */
  crm?: Record<string, Partial<DirectoryCrm>>;
  connectors?: (Partial<DirectoryState["connectors"][number]> & { type: string })[];
  members?: (Partial<DirectoryMember> & { pubkey: KeyRef })[];
  invites?: (Partial<DirectoryInvite> & { email: string; appRole: string; code: string; expiresAt: string })[];
};

/** What the stand-in made of a request's NIP-98 authorisation. */
export interface Nip98Verdict {
  valid: boolean;
  /** Why it is not valid; null when it is. */
  problem: string | null;
  /** The signer, when the event could be read. */
  pubkey: string | null;
}

export interface DirectoryRequestEntry {
  id: string;
  at: number;
  method: string;
  /** The path as it arrived (percent escapes kept), "/directory" included. */
  path: string;
  /** The query as it arrived, "?" included; empty without one. */
  query: string;
  /** The table route that took it ("DELETE /members/:pubkey"), or null. */
  route: string | null;
  /** The route's parameters, decoded. */
  params: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
  body?: string;
  /** Null when the request sent no Authorization header. */
  nip98: Nip98Verdict | null;
  status: number | null;
}

export interface DirectoryScriptOptions extends Omit<ScriptOptions, "method" | "path"> {
  /** A route of the table, "METHOD /path" with its ":name" parts, e.g. "GET /members/me". */
  route: string;
  /** Keeps every request it takes unanswered until `directoryRelease`. */
  hold?: boolean;
}

/** A bot of the presenter stand-in; seeding fills the rest (thread = id, activity "idle", ...). */
export interface PresenterStandInBot {
  id: string;
  name?: string;
  threadId?: string;
  title?: string;
  description?: string;
  unread?: boolean;
  busy?: boolean;
  activity?: "working" | "waiting-on-you" | "idle" | "no-signal" | "dead";
  messages?: Record<string, unknown>[];
  pubkey?: string;
  liveSteps?: Record<string, unknown>[];
}

export interface StandInApproval {
  id: string;
  botId: string;
  kind: "computer" | "connector";
  summary: string;
  status: "pending" | "allowed" | "denied";
  createdAt: number;
  connectorId?: string;
  action?: string;
}

export interface PresenterSettings {
  /** A join without a grant or an allowed approval is answered 202 with a new approval (default false). */
  joinNeedsApproval: boolean;
  /** The same for connector actions (default true). */
  connectorNeedsApproval: boolean;
  /** POST /api/agents is served (default false: 404, not supported). */
  agents: boolean;
  /** The next turns answer needsApproval with an approval of this shape; `times` turns, or until cleared. */
  turnNeedsApproval: { kind?: "computer" | "connector"; connectorId?: string; action?: string; summary?: string; times?: number } | null;
  /** The join's own address (any text, to try the page's checks); default the desk viewer. */
  joinUrl: string | null;
}

/** One connection the whiteboard sync took. */
export interface WhiteboardSyncConnection {
  id: string;
  /** The path as received ("/presenter/sync/canvas%3Astrategy"). */
  path: string;
  /** The room id as received (escapes kept) and decoded. */
  rawRoom: string;
  roomId: string;
  /** The query as received. */
  query: string;
  pubkey: string | null;
  /** Added by the kit's sync client. */
  sessionId: string | null;
  storeId: string | null;
  /** The fault in force when it came. */
  fault: "none" | "silent" | "refuse";
  open: boolean;
  at: number;
}

export interface StreamCounts {
  open: number;
  opened: number;
  closed: number;
}

/** What a stand-in's stream gets: events framed as server-sent events, or raw text. */
export type StreamPush = ({ event: unknown } | { events: unknown[] } | { text: string }) & {
  /** Byte offsets at which the text is cut into separate writes. */
  split?: number[];
  /** Between writes (default 40 ms). */
  gapMs?: number;
};

export interface StandInRequestEntry {
  id: string;
  at: number;
  method: string;
  /** The path under the service's mount. */
  path: string;
  query: Record<string, string>;
  /** The table route ("POST /api/bots/:bot/computer/join"), or null. */
  route: string | null;
  params: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
  /** The body read as JSON. */
  body?: unknown;
  status: number | null;
}

export interface PresenterState {
  bots: PresenterStandInBot[];
  approvals: StandInApproval[];
  turns: { botId: string; body: Record<string, unknown>; communityHost: string; at: number }[];
  connectorActions: { botId: string; body: Record<string, unknown>; at: number }[];
  settings: PresenterSettings;
  streams: StreamCounts;
}

export interface HarnessSettings {
  /** null: the service's health as started. */
  health: "connected" | "stub" | 401 | 403 | "hang" | null;
  localComputer: "ready" | "container" | "disconnected" | Record<string, unknown>;
  screenshot: "png" | "jpeg" | "data-url" | "svg" | "data-url-svg" | { status?: number; body?: unknown };
  /** When set, every request must carry it as the "session_token" query parameter (else 401). */
  sessionToken: string | null;
}

export interface HarnessState {
  bots: Record<string, unknown>[];
  turns: { botId: string; body: Record<string, unknown>; at: number }[];
  settings: HarnessSettings;
  streams: StreamCounts;
  /** Health requests held unanswered. */
  hanging: number;
}

/** What the desk viewer stand-in's page does once loaded (see lib/desks.mjs). */
export interface ViewerSettings {
  mode: "connected" | "silent" | "other-source" | "navigate" | "move-window";
  /** Where "navigate" sends the frame (null: a data: page of its own), and "move-window" the window (null: its own "/desk-elsewhere"). */
  elsewhere: string | null;
  connectAfterMs: number;
}

/** One load of the viewer page. */
export interface ViewerLoad {
  at: number;
  /** "pool" ("/s/<id>/desktop…"), "tenant" ("/computer-desktop/vnc.html") or "local" (its own port). */
  where: "pool" | "tenant" | "local";
  sessionId: string | null;
  host: string;
  path: string;
  query: Record<string, string>;
  mode: ViewerSettings["mode"];
}

/** Viewer calls name the local desk's viewer with `local`, else the tenant's and the pool's. */
export interface ViewerTarget {
  local?: boolean;
}

/** Harness calls name the local desk's harness with `local`, else the one under "/computer". */
export interface HarnessTarget {
  local?: boolean;
}

export interface ServiceInfo {
  name: ServiceName;
  prefix: string;
  running: boolean;
  health: unknown;
}

/** What the update feed answers: one of a release document, a text, or a status alone. */
export type UpdateFeedAnswer =
  | { document: unknown; headers?: Record<string, string> }
  | { text: string; headers?: Record<string, string> }
  | { status: number; body?: unknown; headers?: Record<string, string> };

export interface UpdatePackageInfo {
  name: string;
  path: string;
  /** Its address on the tenant's origin. */
  url: string;
  size: number;
  sha256: string;
  cutAfter?: number;
}

export interface PublishResult {
  event: NostrEvent;
  ok: boolean;
  message: string;
}

export interface Tenant extends TenantInfo {
  /** Any control call by name. */
  call(op: string, args?: object): Promise<unknown>;
  close(): Promise<{ closed: string }>;

  info(): Promise<TenantInfo>;
  /** A fresh state on the same port and key; open sockets stay unless dropped. */
  reset(args?: { dropSockets?: boolean }): Promise<{ reset: true }>;
  rules(): Promise<Rules>;
  setRules(rules: Partial<Rules>): Promise<Rules>;
  /** Extra fields of the relay information document (null removes one). */
  setInfo(fields: Record<string, unknown>): Promise<Record<string, unknown>>;

  /** Signs and runs an event through the relay's rules as `as` would send it ("relay": no rules). */
  publish(args: EventTemplate & { as: Signer }): Promise<PublishResult>;
  publish(args: { event: NostrEvent; as?: "relay" }): Promise<PublishResult>;
  /** Delivers an edit (40003) of `target` in `group` signed by `as`, past the rule that only its author edits. */
  deliverEdit(args: { as: Signer; group: string; target: string; content?: string; created_at?: number }): Promise<PublishResult>;
  /** Stores pre-signed events as they are (no rules, no delivery). */
  seed(args: { events: NostrEvent[]; verify?: boolean }): Promise<{ stored: number; duplicates: number; refused: { index: number; reason: string }[] }>;
  /** Sends pre-signed events to the open subscriptions they match, at socket speed or `perSecond`. */
  flood(args: { events: NostrEvent[]; perSecond?: number; store?: boolean }): Promise<{ sent: number; frames: number; ms: number; startedAt: number }>;
  /** An agent streams tokens (kind 20009) into the group at an interval, then posts `final` (default: the tokens joined). */
  agentReply(args: AgentReplyOptions & { wait?: false }): Promise<{ started: true; tokens: number; final: string }>;
  agentReply(args: AgentReplyOptions & { wait: true }): Promise<AgentReplyResult>;

  makeGroup(args: MakeGroupOptions): Promise<{ group: GroupInfo; events: NostrEvent[] }>;
  setMember(args: { group: string; key: KeyRef; role?: string; notice?: boolean }): Promise<GroupInfo>;
  removeMember(args: { group: string; key: KeyRef }): Promise<GroupInfo>;
  groups(): Promise<GroupInfo[]>;

  script(args: ScriptOptions): Promise<{ id: string }>;
  unscript(args?: { id?: string }): Promise<{ removed: number }>;
  scripts(): Promise<(ScriptOptions & { id: string; used: number })[]>;
  startService(args: { name: ServiceName; health?: unknown }): Promise<ServiceInfo>;
  stopService(args: { name: ServiceName }): Promise<ServiceInfo>;
  services(): Promise<ServiceInfo[]>;

  /** The presenter stand-in under "/presenter" (start it with startService({ name: "presenter" })). */
  presenter(): Promise<PresenterState>;
  presenterSeed(args: { bots: PresenterStandInBot[] }): Promise<PresenterState>;
  presenterSet(args: Partial<PresenterSettings>): Promise<PresenterSettings>;
  /** A route of its table, "METHOD /api/…" with ":bot" and ":approval" parts. */
  presenterScript(args: Omit<ScriptOptions, "method" | "path"> & { route: string; hold?: boolean }): Promise<{ id: string }>;
  presenterUnscript(args?: { id?: string }): Promise<{ removed: number }>;
  /** Answers what a `hold` script (every one without an id) keeps waiting; later requests pass at once. */
  presenterRelease(args?: { id?: string }): Promise<{ released: number }>;
  presenterPush(args: StreamPush): Promise<{ streams: number; writes: number }>;
  /** Ends the open streams: "end" cleanly (default) or "reset" the connection. */
  presenterDrop(args?: { how?: "end" | "reset" }): Promise<{ dropped: number }>;
  /** With `open`, waits until that many streams are open. */
  presenterStreams(args?: { open?: number; timeoutMs?: number }): Promise<StreamCounts>;
  presenterRequests(args?: Wait & { route?: string; method?: string; since?: number }): Promise<StandInRequestEntry[]>;
  /**
   * The whiteboard sync's fault: "silent" (connections open, never answered) and "refuse" (closed
   * with code 4099 and the kit's reason "FORBIDDEN") hold until "none" or a reset; "drop" ends the
   * open sync sockets now.
   */
  presenterSyncFault(args: { action: "none" | "silent" | "refuse" | "drop" }): Promise<{ fault: "none" | "silent" | "refuse"; dropped: number }>;
  /** The whiteboard sync connections taken, oldest first; with `count`, waits until that many (`open` filters). */
  presenterSyncConnections(args?: Wait & { open?: boolean }): Promise<WhiteboardSyncConnection[]>;
  /** The records of a sync room's document, as the server room holds them. */
  presenterSyncRecords(args: { room: string }): Promise<Record<string, unknown>[]>;
  /** The local desk's viewer at the root of a loopback port of its own ("/" and "/vnc.html"; started once; reset stops it; a taken port fails). */
  startLocalViewer(args?: { port?: number }): Promise<{ url: string; port: number }>;
  viewerSet(args: ViewerTarget & Partial<ViewerSettings>): Promise<ViewerSettings>;
  /** The viewer's loads; with `count`, waits until that many. */
  viewerRequests(args?: ViewerTarget & Wait & { where?: ViewerLoad["where"]; since?: number }): Promise<ViewerLoad[]>;
  /** The local desk's harness at the root of a loopback port of its own (started once; reset stops it). */
  startLocalHarness(args?: { port?: number }): Promise<{ url: string; port: number }>;
  harness(args?: HarnessTarget): Promise<HarnessState>;
  harnessSeed(args: HarnessTarget & { bots?: Record<string, unknown>[]; groups?: unknown[]; computerControl?: Record<string, unknown> }): Promise<HarnessState>;
  harnessSet(args: HarnessTarget & Partial<HarnessSettings>): Promise<HarnessSettings>;
  harnessScript(args: HarnessTarget & Omit<ScriptOptions, "method" | "path"> & { route: string }): Promise<{ id: string }>;
  harnessUnscript(args?: HarnessTarget & { id?: string }): Promise<{ removed: number }>;
  harnessPush(args: HarnessTarget & StreamPush): Promise<{ streams: number; writes: number }>;
  harnessDrop(args?: HarnessTarget & { how?: "end" | "reset" }): Promise<{ dropped: number }>;
  harnessStreams(args?: HarnessTarget & { open?: number; timeoutMs?: number }): Promise<StreamCounts>;
  harnessRequests(args?: HarnessTarget & Wait & { route?: string; method?: string; since?: number }): Promise<StandInRequestEntry[]>;

  /** The directory stand-in under "/directory". */
  directory(): Promise<DirectoryState>;
  directorySeed(args: DirectorySeed): Promise<DirectoryState>;
  directoryScript(args: DirectoryScriptOptions): Promise<{ id: string }>;
  directoryUnscript(args?: { id?: string }): Promise<{ removed: number }>;
  /** Answers what a `hold` script (every one without an id) keeps waiting; later requests pass at once. */
  directoryRelease(args?: { id?: string }): Promise<{ released: number }>;
  directoryScripts(): Promise<(DirectoryScriptOptions & { id: string; used: number })[]>;
  directoryRequests(args?: Wait & { method?: string; route?: string; path?: string; since?: number }): Promise<DirectoryRequestEntry[]>;
  /** "down" drops every directory connection unanswered; "corsOff" answers without CORS headers. */
  directorySwitch(args: { down?: boolean; corsOff?: boolean }): Promise<{ down: boolean; corsOff: boolean }>;
  /** What GET /platform/latest.json answers (at first: 204, nothing newer). */
  setUpdateFeed(args: UpdateFeedAnswer): Promise<{ status: number; body?: unknown }>;
  /** A package at /platform/<name>; `cutAfter` closes the connection after that many bytes. */
  putUpdatePackage(args: { name: string; base64?: string; text?: string; cutAfter?: number; contentType?: string }): Promise<UpdatePackageInfo>;
  updates(): Promise<{ feed: { status: number; body?: unknown }; packages: UpdatePackageInfo[] }>;

  connections(args?: Wait & { open?: boolean; pubkey?: string }): Promise<ConnectionInfo[]>;
  frames(args?: FrameQuery): Promise<FrameEntry[]>;
  events(args?: Wait & { filter?: Filter; filters?: Filter[] }): Promise<NostrEvent[]>;
  requests(args?: RequestQuery): Promise<RequestEntry[]>;
  uploads(args?: Wait): Promise<UploadEntry[]>;

  refuseUpgrade(args?: Once & { status?: number }): Promise<{ armed: number }>;
  holdUpgrade(args?: Once): Promise<{ armed: number }>;
  releaseUpgrades(args?: { accept?: boolean; status?: number }): Promise<{ released: number }>;
  heldUpgrades(args?: Wait): Promise<number>;
  challengeFault(args: Once & { action: "delay" | "withhold" | "repeat"; ms?: number; count?: number }): Promise<{ armed: number }>;
  sendChallenge(args?: { conn?: string; challenge?: string }): Promise<{ conn: string; challenge: string | null }[]>;
  okFault(
    args: Once & { target: "auth" | "event"; kind?: number; action: "refuse" | "withhold" | "delay"; message?: string; process?: boolean; ms?: number },
  ): Promise<{ armed: number }>;
  holdEose(args: { prefix: string }): Promise<{ armed: object[]; eoseHolds: string[] }>;
  releaseEose(args?: { prefix?: string }): Promise<{ released: number }>;
  faults(): Promise<{ armed: object[]; eoseHolds: string[] }>;
  clearFaults(): Promise<{ armed: object[]; eoseHolds: string[] }>;
  sendClosed(args: { conn?: string; sub: string; message?: string }): Promise<{ sent: string[] }>;
  sendNotice(args: { conn?: string; message?: string }): Promise<{ sent: string[] }>;
  sendRaw(args: { conn?: string; text: string }): Promise<{ sent: string[] }>;
  /** One binary frame of these bytes (base64, or the text's UTF-8). */
  sendBinary(args: { conn?: string; base64?: string; text?: string }): Promise<{ sent: string[] }>;
  drop(args?: { conn?: string; how?: "close" | "reset"; code?: number; reason?: string }): Promise<{ dropped: string[] }>;
}

export type Transport = (op: string, tenant: string | undefined, args: object) => Promise<unknown>;

export interface TenantHostClient {
  /** The control API's URL (null for a host started without one). */
  url: string | null;
  call: Transport;
  createTenant(options?: CreateTenantOptions): Promise<Tenant>;
  tenant(id: string): Promise<Tenant>;
  tenants(): Promise<TenantInfo[]>;
  fixtures(): Promise<Record<FixtureName, FixtureIdentity>>;
}

export declare const TENANT_CALLS: readonly string[];
export declare function tenantHandle(info: TenantInfo, call: Transport): Tenant;
export declare function hostClient(url: string | null, call: Transport): TenantHostClient;
export declare function connectTenantHost(url: string): TenantHostClient;
