// Stand-ins for the community's two agent services: the presenter under "/presenter" (bots with
// their threads, turns, approvals, computer joins, connector actions) and the agent harness under
// "/computer" (health variants, bots, turns, the local desk and its screenshots), the harness also
// at the root of a loopback port of its own as a local desk's harness. Both serve a server-sent
// event stream ("/api/events") that tests push into, byte splits and drops included.
//
// Every request is logged with its table route, decoded parameters, headers and JSON body;
// scripted answers per route come before the stand-in's own, as in the directory stand-in.
import http from 'node:http';
import { ScriptBook, playScript } from './scripts.mjs';
import { Http } from './http.mjs';
import { findTableRoute } from './directory.mjs';

const LOG_CAP = 10_000;
const ok = (body) => ({ status: 200, body });
const fail = (status, error) => ({ status, body: { error } });
const text = (v) => (typeof v === 'string' ? v.trim() : '');
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Routes as [method, path with ":name" segments, answer]; finds the route of a request. */
function routeTable(rows) {
  const routes = rows.map(([method, path, answer]) => ({ method, path, answer, name: `${method} ${path}`, segments: path.split('/').slice(1) }));
  return { routes, find: (method, rest) => findTableRoute(routes, method, rest), names: routes.map((r) => r.name) };
}

function parseJsonBody(body) {
  if (!body || body.length === 0) return undefined;
  try {
    return JSON.parse(body.toString('utf8'));
  } catch {
    return undefined;
  }
}

// ---- event streams --------------------------------------------------------------------------------

/** The open event streams of one stand-in; pushes reach all of them. */
class EventHub {
  #open = new Set();
  opened = 0;
  closed = 0;

  constructor(changes, hello) {
    this.changes = changes;
    this.hello = hello;
  }

  /** An answer that keeps the response open as an event stream. */
  answer() {
    return {
      status: 200,
      headers: { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' },
      stream: (res) => {
        this.#open.add(res);
        this.opened++;
        res.on('close', () => {
          if (this.#open.delete(res)) {
            this.closed++;
            this.changes.notify();
          }
        });
        if (this.hello) res.write(frame(this.hello));
        this.changes.notify();
      },
    };
  }

  get open() {
    return this.#open.size;
  }

  describe() {
    return { open: this.open, opened: this.opened, closed: this.closed };
  }

  /**
   * Writes the text to every open stream; `split` cuts it at those byte offsets into separate
   * writes `gapMs` apart (default 40), so each piece reaches the client as a chunk of its own.
   */
  async push(textToSend, { split = [], gapMs = 40 } = {}) {
    const bytes = Buffer.from(textToSend, 'utf8');
    const cuts = [...new Set(split.filter((n) => Number.isInteger(n) && n > 0 && n < bytes.length))].sort((a, b) => a - b);
    const pieces = [];
    let from = 0;
    for (const cut of [...cuts, bytes.length]) {
      pieces.push(bytes.subarray(from, cut));
      from = cut;
    }
    const targets = [...this.#open];
    for (let i = 0; i < pieces.length; i++) {
      if (i > 0) await new Promise((r) => setTimeout(r, gapMs));
      for (const res of targets) if (!res.writableEnded && !res.destroyed) res.write(pieces[i]);
    }
    return { streams: targets.length, writes: pieces.length };
  }

  /** Ends every open stream: cleanly, or by dropping the connection. */
  drop({ how = 'end' } = {}) {
    const targets = [...this.#open];
    for (const res of targets) {
      if (how === 'reset') res.socket?.destroy();
      else res.end();
    }
    return { dropped: targets.length };
  }

  close() {
    this.drop({ how: 'reset' });
  }
}

const frame = (event) => `data: ${JSON.stringify(event)}\n\n`;

/** The text of a push: events framed as server-sent events, or raw text as it is. */
function pushText({ event, events, text: raw }) {
  if (typeof raw === 'string') return raw;
  const list = events ?? (event !== undefined ? [event] : []);
  if (!Array.isArray(list) || list.length === 0) throw new Error('a push needs an event, events or text');
  return list.map(frame).join('');
}

// ---- request log and scripts shared by both stand-ins -----------------------------------------------

class StandInBase {
  #log = [];
  #next = 1;

  constructor(tenant, table) {
    this.tenant = tenant;
    this.table = table;
    this.scriptBook = new ScriptBook((pattern, name) => pattern === name);
  }

  script(options) {
    if (typeof options?.route !== 'string') throw new Error('a scripted answer names its route, e.g. "POST /api/bots/:bot/computer/join"');
    const [method, ...rest] = options.route.trim().split(/\s+/);
    const path = rest.join(' ');
    if (!this.table.names.includes(`${method} ${path}`)) {
      throw new Error(`unknown route ${JSON.stringify(options.route)}; known: ${this.table.names.join(', ')}`);
    }
    return this.scriptBook.add({ ...options, method, path: `${method} ${path}` });
  }

  unscript(id) {
    return this.scriptBook.remove(id);
  }

  release(id) {
    return this.scriptBook.release(id);
  }

  requests({ route, method, since } = {}) {
    return this.#log.filter(
      (r) => (route === undefined || r.route === route) && (method === undefined || r.method === method.toUpperCase()) && (since === undefined || r.at >= since),
    );
  }

  /** Answers a request whose path under the stand-in's mount is `rest`. */
  async handle(ctx, rest) {
    const found = this.table.find(ctx.method, rest);
    const json = parseJsonBody(ctx.body);
    const entry = {
      id: `q${this.#next++}`,
      at: Date.now(),
      method: ctx.method,
      path: rest,
      query: Object.fromEntries(ctx.query),
      route: found?.route?.name ?? null,
      params: found?.params ?? {},
      headers: ctx.headers,
      body: json,
      status: null,
    };
    this.#log.push(entry);
    if (this.#log.length > LOG_CAP) this.#log.shift();
    // Seen as it arrives: a waiting reader finds a request whose answer is still held.
    this.tenant.changes.notify();
    let answer;
    if (!found) answer = null;
    else if (!found.route) answer = fail(405, `method not allowed: ${ctx.method} ${rest}`);
    else {
      const script = this.scriptBook.take(found.route.method, found.route.name);
      answer = (script && (await playScript(script))) ?? (await this.answer(found.route, { ...ctx, params: found.params, json: json ?? {}, rest }));
    }
    entry.status = answer?.status ?? 404;
    this.tenant.changes.notify();
    return answer;
  }
}

// ---- the presenter ---------------------------------------------------------------------------------

const PRESENTER_TABLE = routeTable([
  ['GET', '/api/events', 'events'],
  ['GET', '/api/bots', 'bots'],
  ['POST', '/api/bots', 'createBot'],
  ['DELETE', '/api/bots/:bot', 'deleteBot'],
  ['POST', '/api/bots/:bot/messages', 'turn'],
  ['POST', '/api/agents', 'agents'],
  ['POST', '/api/bots/:bot/computer/join', 'join'],
  ['POST', '/api/bots/:bot/approvals/:approval/decide', 'decide'],
  ['POST', '/api/bots/:bot/connector-actions', 'connector'],
]);
export const PRESENTER_ROUTES = PRESENTER_TABLE.names;

const ACTIVITIES = ['working', 'waiting-on-you', 'idle', 'no-signal', 'dead'];

function presenterBot(input, index = 0) {
  if (!isObject(input) || !text(input.id)) throw new Error(`presenter bot ${index} needs an id`);
  const id = text(input.id);
  return {
    id,
    name: text(input.name) || id,
    threadId: text(input.threadId) || id,
    title: text(input.title),
    description: text(input.description),
    unread: input.unread === true,
    busy: input.busy === true,
    activity: ACTIVITIES.includes(input.activity) ? input.activity : 'idle',
    messages: Array.isArray(input.messages) ? structuredClone(input.messages) : [],
    ...(text(input.pubkey) ? { pubkey: text(input.pubkey) } : {}),
    ...(Array.isArray(input.liveSteps) ? { liveSteps: structuredClone(input.liveSteps) } : {}),
  };
}

const DEFAULT_PRESENTER_SETTINGS = Object.freeze({
  /** A join without a grant or an allowed approval is answered 202 with a new approval. */
  joinNeedsApproval: false,
  /** A connector action without a grant or an allowed approval is answered 202 with a new approval. */
  connectorNeedsApproval: true,
  /** POST /api/agents is served (else 404: not supported). */
  agents: false,
  /** The next turns answer needsApproval with an approval of this shape ({kind, connectorId, action, summary, times}). */
  turnNeedsApproval: null,
  /** The join's own address; default the desk viewer on the tenant's origin. */
  joinUrl: null,
});

export class PresenterStandIn extends StandInBase {
  constructor(tenant) {
    super(tenant, PRESENTER_TABLE);
    this.hub = new EventHub(tenant.changes, { kind: 'hello', cursor: 'c0', resumed: false });
    this.bots = new Map([['scout', presenterBot({ id: 'scout', name: 'Scout', title: 'Research agent', description: 'Finds leads' })]]);
    this.approvals = new Map();
    this.turns = [];
    this.actions = [];
    this.settings = { ...DEFAULT_PRESENTER_SETTINGS };
    this.nextId = 1;
  }

  read() {
    return {
      bots: [...this.bots.values()],
      approvals: [...this.approvals.values()],
      turns: this.turns,
      connectorActions: this.actions,
      settings: this.settings,
      streams: this.hub.describe(),
    };
  }

  seed({ bots }) {
    if (!Array.isArray(bots)) throw new Error('presenterSeed needs bots');
    this.bots = new Map(bots.map((b, i) => presenterBot(b, i)).map((b) => [b.id, b]));
    return this.read();
  }

  set(changes) {
    for (const key of Object.keys(changes)) if (!(key in DEFAULT_PRESENTER_SETTINGS)) throw new Error(`unknown presenter setting ${JSON.stringify(key)}`);
    Object.assign(this.settings, changes);
    return this.settings;
  }

  push(args) {
    // A pushed bot change is what the presenter holds from then on.
    for (const event of args.events ?? (args.event !== undefined ? [args.event] : [])) {
      if (!isObject(event) || event.kind !== 'bot' || !isObject(event.bot) || !this.bots.has(event.bot.id)) continue;
      const old = this.bots.get(event.bot.id);
      this.bots.set(old.id, { ...presenterBot({ ...old, ...event.bot }), messages: old.messages });
    }
    return this.hub.push(pushText(args), args);
  }

  close() {
    this.hub.close();
    this.scriptBook.clear();
  }

  #approval(botId, { kind = 'computer', connectorId, action, summary } = {}) {
    const approval = {
      id: `ap-${this.nextId++}`,
      botId,
      kind,
      summary: summary ?? (kind === 'connector' ? `Let the bot use ${connectorId ?? 'github'} (${action ?? 'write'})` : 'Let the bot use your computer'),
      status: 'pending',
      createdAt: Date.now(),
      ...(kind === 'connector' ? { connectorId: connectorId ?? 'github', action: action ?? 'write' } : {}),
    };
    this.approvals.set(approval.id, approval);
    return approval;
  }

  #allowed(approvalId, botId, kind) {
    const approval = typeof approvalId === 'string' ? this.approvals.get(approvalId) : undefined;
    return approval?.botId === botId && approval.kind === kind && approval.status === 'allowed';
  }

  answer(route, c) {
    // The stream (like health, served by the service table) needs no community.
    if (route.answer === 'events') return this.hub.answer();
    if (!text(c.headers['x-community-host'])) return fail(400, 'X-Community-Host required');
    const bot = c.params.bot !== undefined ? this.bots.get(c.params.bot) : undefined;
    const needBot = () => fail(404, `no such bot: ${c.params.bot}`);
    switch (route.answer) {
      case 'bots': {
        const n = Number.parseInt(c.query.get('messages') ?? '40', 10);
        const keep = Number.isInteger(n) && n >= 0 ? n : 40;
        return ok({ bots: [...this.bots.values()].map((b) => ({ ...b, messages: keep === 0 ? [] : b.messages.slice(-keep) })) });
      }
      case 'createBot': {
        const name = text(c.json.name) || 'New bot';
        let id = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'bot';
        while (this.bots.has(id)) id = `${id}-${this.nextId++}`;
        const created = presenterBot({ id, name, description: c.json.description });
        this.bots.set(id, created);
        void this.hub.push(frame({ kind: 'bot', bot: created }));
        return ok({ bot: created });
      }
      case 'deleteBot':
        if (!bot) return needBot();
        this.bots.delete(bot.id);
        return { status: 204, body: '' };
      case 'turn': {
        if (!bot) return needBot();
        this.turns.push({ botId: bot.id, body: c.json, communityHost: c.headers['x-community-host'], at: Date.now() });
        const message = { id: `msg-${this.nextId++}`, role: 'user', text: typeof c.json.text === 'string' ? c.json.text : '', at: Date.now() };
        bot.messages.push(message);
        void this.hub.push(frame({ kind: 'message', threadId: bot.threadId, message }));
        const ask = this.settings.turnNeedsApproval;
        if (isObject(ask)) {
          if (Number.isInteger(ask.times) && --ask.times <= 0) this.settings.turnNeedsApproval = null;
          return ok({ needsApproval: true, approval: this.#approval(bot.id, ask) });
        }
        return ok({ ok: true });
      }
      case 'agents':
        if (!this.settings.agents) return fail(404, 'not supported');
        return ok({ ok: true });
      case 'join': {
        if (!bot) return needBot();
        const granted = c.json.knownGrant === true || this.#allowed(c.json.approvalId, bot.id, 'computer');
        if (this.settings.joinNeedsApproval && !granted) return { status: 202, body: { approval: this.#approval(bot.id) } };
        const base = `${c.origin}/computer/desk/${encodeURIComponent(bot.id)}`;
        const handle = { id: `desk-${bot.id}`, tenant: this.tenant.id, class: 'team', execUrl: `${base}/exec`, hostUrl: `${base}/host`, viewerUrl: `${base}/vnc.html` };
        return ok({ joinUrl: this.settings.joinUrl ?? handle.viewerUrl, handle });
      }
      case 'decide': {
        const approval = this.approvals.get(c.params.approval);
        if (!approval || approval.botId !== c.params.bot) return fail(404, `no such approval: ${c.params.approval}`);
        if (c.json.decision !== 'allow' && c.json.decision !== 'deny') return fail(400, 'decision must be "allow" or "deny"');
        approval.status = c.json.decision === 'allow' ? 'allowed' : 'denied';
        return ok({ approval });
      }
      case 'connector': {
        if (!bot) return needBot();
        const connectorId = text(c.json.connectorId);
        const action = text(c.json.action);
        if (!connectorId || !action) return fail(400, 'connectorId and action are required');
        const granted = c.json.knownGrant === true || this.#allowed(c.json.approvalId, bot.id, 'connector');
        if (this.settings.connectorNeedsApproval && !granted) {
          return { status: 202, body: { approval: this.#approval(bot.id, { kind: 'connector', connectorId, action }) } };
        }
        this.actions.push({ botId: bot.id, body: c.json, at: Date.now() });
        return ok({ ok: true, ran: { connectorId, action } });
      }
      default:
        return null;
    }
  }
}

// ---- the harness -----------------------------------------------------------------------------------

const HARNESS_TABLE = routeTable([
  ['GET', '/api/health', 'health'],
  ['GET', '/api/events', 'events'],
  ['GET', '/api/bots', 'bots'],
  ['POST', '/api/bots', 'createBot'],
  ['POST', '/api/bots/:bot/messages', 'turn'],
  ['GET', '/api/local-computer', 'localComputer'],
  ['POST', '/api/bots/:bot/computer/screenshot', 'screenshot'],
]);
export const HARNESS_ROUTES = HARNESS_TABLE.names;

// A 1x1 PNG and JPEG, and an SVG, for the screenshot variants.
const PNG_1X1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const JPEG_1X1 =
  '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=';
const SVG_B64 = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>').toString('base64');

const SCREENSHOTS = {
  png: { png: PNG_1X1, mime: 'image/png' },
  jpeg: { png: JPEG_1X1, format: 'jpeg' },
  'data-url': { image: `data:image/png;base64,${PNG_1X1}` },
  svg: { png: SVG_B64, mime: 'image/svg+xml' },
  'data-url-svg': { image: `data:image/svg+xml;base64,${SVG_B64}` },
};

const HEALTHS = {
  connected: { status: 200, body: { app: 'zarnobot', computerConnected: true } },
  stub: { status: 200, body: { app: 'zarnobot', sidecar: 'platform-harness-sidecar' } },
  401: { status: 401, body: { error: 'unauthorized' } },
  403: { status: 403, body: { error: 'forbidden' } },
};

const LOCAL_COMPUTERS = {
  ready: { connected: true, state: 'ready', platform: 'linux' },
  container: { container: 'running' },
  disconnected: { connected: false, state: 'disconnected', note: 'desk is off' },
};

const DEFAULT_HARNESS_SETTINGS = Object.freeze({
  /** "connected", "stub", 401, 403 or "hang" (never answered); null: the service's health as started. */
  health: null,
  /** "ready", "container", "disconnected", or an answer object. */
  localComputer: 'ready',
  /** "png", "jpeg", "data-url", "svg", "data-url-svg", or {status, body}. */
  screenshot: 'png',
  /** When set, every request must carry it as "session_token" (else 401). */
  sessionToken: null,
});

function harnessBot(input, index = 0) {
  if (!isObject(input) || !text(input.id)) throw new Error(`harness bot ${index} needs an id`);
  const id = text(input.id);
  return { name: id, title: '', description: '', threadId: id, messages: [], busy: false, unread: false, computer: {}, ...structuredClone(input), id };
}

export class HarnessStandIn extends StandInBase {
  #hanging = new Set();

  constructor(tenant) {
    super(tenant, HARNESS_TABLE);
    this.hub = new EventHub(tenant.changes, { kind: 'hello' });
    this.bots = [harnessBot({ id: 'ostra', name: 'Ostra', title: 'Community agent' })];
    this.groups = [];
    this.computerControl = {};
    this.turns = [];
    this.settings = { ...DEFAULT_HARNESS_SETTINGS };
    this.nextId = 1;
  }

  read() {
    return { bots: this.bots, turns: this.turns, settings: this.settings, streams: this.hub.describe(), hanging: this.#hanging.size };
  }

  seed({ bots, groups, computerControl }) {
    if (bots !== undefined) {
      if (!Array.isArray(bots)) throw new Error('harness bots must be a list');
      this.bots = bots.map(harnessBot);
    }
    if (groups !== undefined) this.groups = structuredClone(groups);
    if (computerControl !== undefined) this.computerControl = structuredClone(computerControl);
    return this.read();
  }

  set(changes) {
    for (const key of Object.keys(changes)) if (!(key in DEFAULT_HARNESS_SETTINGS)) throw new Error(`unknown harness setting ${JSON.stringify(key)}`);
    Object.assign(this.settings, changes);
    return this.settings;
  }

  push(args) {
    return this.hub.push(pushText(args), args);
  }

  close() {
    this.hub.close();
    for (const res of this.#hanging) res.socket?.destroy();
    this.#hanging.clear();
  }

  /** What the health route answers when no variant is set: the service's health as started. */
  serviceHealth = null;

  answer(route, c) {
    const token = this.settings.sessionToken;
    if (token !== null && c.query.get('session_token') !== token) return fail(401, 'bad session token');
    switch (route.answer) {
      case 'health': {
        const mode = this.settings.health;
        if (mode === 'hang') return { status: 200, hold: (res) => this.#hanging.add(res) };
        if (mode !== null) {
          const known = HEALTHS[String(mode)];
          if (!known) throw new Error(`unknown harness health ${JSON.stringify(mode)}`);
          return structuredClone(known);
        }
        return ok(this.serviceHealth ?? HEALTHS.connected.body);
      }
      case 'events':
        return this.hub.answer();
      case 'bots': {
        const n = Number.parseInt(c.query.get('messages') ?? '12', 10);
        const keep = Number.isInteger(n) && n >= 0 ? n : 12;
        return ok({ bots: this.bots.map((b) => ({ ...b, messages: keep === 0 ? [] : b.messages.slice(-keep) })), groups: this.groups, computerControl: this.computerControl });
      }
      case 'createBot': {
        const name = text(c.json.name);
        if (!name) return fail(400, 'name is required');
        const bot = harnessBot({ id: `bot-${this.nextId++}`, name, title: text(c.json.title), description: text(c.json.description) });
        this.bots.push(bot);
        return ok({ bot });
      }
      case 'turn': {
        const bot = this.bots.find((b) => b.id === c.params.bot);
        if (!bot) return fail(404, `no such bot: ${c.params.bot}`);
        this.turns.push({ botId: bot.id, body: c.json, at: Date.now() });
        return ok({ ok: true });
      }
      case 'localComputer': {
        const answer = this.settings.localComputer;
        if (isObject(answer)) return ok(answer);
        const known = LOCAL_COMPUTERS[answer];
        if (!known) throw new Error(`unknown local computer ${JSON.stringify(answer)}`);
        return ok(known);
      }
      case 'screenshot': {
        const shot = this.settings.screenshot;
        if (isObject(shot)) return { status: shot.status ?? 200, body: shot.body ?? {} };
        const known = SCREENSHOTS[shot];
        if (!known) throw new Error(`unknown screenshot ${JSON.stringify(shot)}`);
        return ok(known);
      }
      default:
        return null;
    }
  }
}

// ---- the local desk's harness on a port of its own ---------------------------------------------------

/** A harness at the root of its own loopback port, as a desk on this computer serves it. */
export class LocalHarness {
  constructor(tenant) {
    this.standIn = new HarnessStandIn(tenant);
    this.http = new Http({ tls: null, changes: tenant.changes, rules: tenant.rules });
    this.http.route({ method: '*', path: '/*', handle: (ctx) => this.standIn.handle(ctx, ctx.path) });
    this.server = null;
  }

  async listen(port = 0) {
    const server = http.createServer((req, res) => void this.http.handle(req, res));
    server.on('clientError', (_err, socket) => socket.destroy());
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, '127.0.0.1', resolve);
    });
    this.server = server;
    return this.info();
  }

  info() {
    const port = this.server?.address()?.port ?? null;
    return { url: port === null ? null : `http://127.0.0.1:${port}`, port };
  }

  async close() {
    this.standIn.close();
    if (!this.server) return;
    const server = this.server;
    this.server = null;
    server.closeAllConnections?.();
    await new Promise((resolve) => server.close(() => resolve()));
  }
}
