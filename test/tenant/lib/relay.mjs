// The relay's WebSocket side: connections, frames (NIP-01), login (NIP-42), subscriptions and
// their delivery, and the faults a test can arm.
import { randomBytes } from 'node:crypto';
import { createRequire } from 'node:module';
import { eventProblem, filterProblem, matchesAny, tagValue } from './filters.mjs';

const require = createRequire(import.meta.url);
const { WebSocketServer } = require('ws');

export const MAX_MESSAGE_BYTES = 1024 * 1024;
export const MAX_SUBSCRIPTIONS = 100;
export const MAX_LIMIT = 5000;
const MAX_SUB_ID = 256;
const FRAME_LOG_CAP = 200_000;

const newChallenge = () => randomBytes(16).toString('hex');

/** Whether the "relay" tag names the scheme, host and port a connection came in on. */
function relayTagMatches(tag, conn) {
  let named;
  try {
    named = new URL(tag);
  } catch {
    return false;
  }
  return named.protocol === `${conn.scheme}:` && named.host === conn.host;
}

export class Relay {
  connections = new Map(); // id -> connection
  frames = []; // {seq, conn, pubkey, dir, at, type, sub, kind, text}
  #seq = 0;
  #nextConn = 1;
  #heldUpgrades = [];
  #heldEose = []; // {conn, sub}

  constructor(tenant) {
    this.tenant = tenant;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
    this.wss.on('connection', (ws, req) => this.#accept(ws, req));
  }

  get faults() {
    return this.tenant.faults;
  }

  // ---- upgrades ---------------------------------------------------------------------------

  /** Called for every HTTP upgrade request on the relay's server. */
  upgrade(req, socket, head) {
    socket.on('error', () => {});
    const fault = this.faults.take('upgrade');
    if (fault?.action === 'refuse') {
      const status = fault.status ?? 503;
      socket.end(`HTTP/1.1 ${status} Refused by test\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      this.tenant.changes.notify();
      return;
    }
    if (fault?.action === 'hold') {
      this.#heldUpgrades.push({ req, socket, head });
      this.tenant.changes.notify();
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.wss.emit('connection', ws, req));
  }

  get heldUpgrades() {
    return this.#heldUpgrades.length;
  }

  /** Lets held upgrades through (or refuses them with `status`). */
  releaseUpgrades({ accept = true, status = 503 } = {}) {
    const held = this.#heldUpgrades.splice(0);
    for (const { req, socket, head } of held) {
      if (socket.destroyed) continue;
      if (accept) this.wss.handleUpgrade(req, socket, head, (ws) => this.wss.emit('connection', ws, req));
      else socket.end(`HTTP/1.1 ${status} Refused by test\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    }
    return { released: held.length };
  }

  // ---- connections ------------------------------------------------------------------------

  #accept(ws, req) {
    const scheme = this.tenant.tls ? 'wss' : 'ws';
    let host;
    try {
      host = new URL(`${scheme}://${req.headers.host ?? ''}`).host;
    } catch {
      host = '';
    }
    const conn = {
      id: `c${this.#nextConn++}`,
      ws,
      scheme,
      host,
      path: req.url ?? '/',
      remote: `${req.socket.remoteAddress}:${req.socket.remotePort}`,
      challenge: null,
      challenges: [],
      authed: new Set(),
      pubkey: null, // the first key logged in
      subs: new Map(), // id -> filters
      open: true,
      openedAt: Date.now(),
      closedAt: null,
      closeCode: null,
    };
    this.connections.set(conn.id, conn);
    ws.on('message', (data, isBinary) => this.#onMessage(conn, data, isBinary));
    ws.on('close', (code) => {
      conn.open = false;
      conn.closedAt = Date.now();
      conn.closeCode = code;
      conn.subs.clear();
      this.#heldEose = this.#heldEose.filter((h) => h.conn !== conn);
      this.tenant.changes.notify();
    });
    ws.on('error', () => {});
    this.#startChallenge(conn);
    this.tenant.changes.notify();
  }

  #startChallenge(conn) {
    if (!this.tenant.rules.requireAuth) return;
    const fault = this.faults.take('challenge');
    const action = fault?.action ?? 'send';
    if (action === 'withhold') return;
    const send = () => this.sendChallenge(conn);
    if (action === 'delay') setTimeout(send, fault.ms ?? 1000);
    else send();
    if (action === 'repeat') {
      for (let i = 1; i <= (fault.count ?? 1); i++) setTimeout(send, (fault.ms ?? 50) * i);
    }
  }

  /** Sends a fresh challenge; only the newest one sent is accepted. */
  sendChallenge(conn, challenge = newChallenge()) {
    if (!conn.open) return null;
    conn.challenge = challenge;
    conn.challenges.push(challenge);
    this.send(conn, ['AUTH', challenge]);
    return challenge;
  }

  /** The connections `which` names: one id, or every open connection. */
  select(which) {
    if (which === undefined) return [...this.connections.values()].filter((c) => c.open);
    const conn = this.connections.get(which);
    if (!conn) throw new Error(`unknown connection ${JSON.stringify(which)}`);
    return [conn];
  }

  describe(conn) {
    return {
      id: conn.id,
      open: conn.open,
      pubkey: conn.pubkey,
      pubkeys: [...conn.authed],
      challenge: conn.challenge,
      host: conn.host,
      path: conn.path,
      remote: conn.remote,
      subscriptions: Object.fromEntries(conn.subs),
      openedAt: conn.openedAt,
      closedAt: conn.closedAt,
      closeCode: conn.closeCode,
    };
  }

  drop(conn, how = 'close', code = 1000, reason = '') {
    if (how === 'reset') conn.ws.terminate();
    else conn.ws.close(code, reason);
  }

  // ---- frames -----------------------------------------------------------------------------

  #log(conn, dir, text, msg) {
    const entry = {
      seq: ++this.#seq,
      conn: conn.id,
      pubkey: conn.pubkey,
      dir,
      at: Date.now(),
      type: Array.isArray(msg) && typeof msg[0] === 'string' ? msg[0] : null,
      text,
    };
    if (Array.isArray(msg)) {
      if (entry.type === 'EVENT') {
        const event = dir === 'in' ? msg[1] : msg[2];
        if (dir === 'out') entry.sub = msg[1];
        if (event && typeof event === 'object') {
          entry.kind = event.kind;
          entry.id = event.id;
        }
      } else if (entry.type === 'AUTH' && dir === 'in' && msg[1] && typeof msg[1] === 'object') {
        entry.kind = msg[1].kind;
        entry.id = msg[1].id;
      } else if (entry.type === 'OK') {
        entry.id = msg[1];
      } else if (['REQ', 'CLOSE', 'EOSE', 'CLOSED'].includes(entry.type)) {
        entry.sub = msg[1];
      }
    }
    this.frames.push(entry);
    // Past the cap the oldest tenth goes at once, not one entry per frame.
    if (this.frames.length > FRAME_LOG_CAP * 1.1) this.frames.splice(0, this.frames.length - FRAME_LOG_CAP);
  }

  // The log entry of an outgoing event frame; its text is written only when read.
  #logEvent(conn, sub, event) {
    this.frames.push({ seq: ++this.#seq, conn: conn.id, pubkey: conn.pubkey, dir: 'out', at: Date.now(), type: 'EVENT', text: null, sub, kind: event.kind, id: event.id, event });
    if (this.frames.length > FRAME_LOG_CAP * 1.1) this.frames.splice(0, this.frames.length - FRAME_LOG_CAP);
  }

  /** Sends a frame (array, or raw text) to one connection. */
  send(conn, frame, parsed) {
    if (!conn.open || conn.ws.readyState !== conn.ws.OPEN) return false;
    const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
    conn.ws.send(text);
    this.#log(conn, 'out', text, parsed ?? (typeof frame === 'string' ? safeParse(text) : frame));
    this.tenant.changes.notify();
    return true;
  }

  /** Sends the bytes as one binary frame (what a relay must not send, for tests of the page). */
  sendBinary(conn, bytes) {
    if (!conn.open || conn.ws.readyState !== conn.ws.OPEN) return false;
    conn.ws.send(bytes, { binary: true });
    this.#log(conn, 'out', `<${bytes.length} binary bytes>`, null);
    this.tenant.changes.notify();
    return true;
  }

  #ok(conn, id, accepted, message) {
    this.send(conn, ['OK', id, accepted, message]);
  }

  #onMessage(conn, data, isBinary) {
    if (isBinary) {
      this.#log(conn, 'in', `<${data.length} binary bytes>`, null);
      this.send(conn, ['NOTICE', 'invalid: binary frames are not read']);
      return;
    }
    const text = data.toString('utf8');
    const msg = safeParse(text);
    this.#log(conn, 'in', text, msg);
    this.tenant.changes.notify();
    if (msg === undefined) return this.send(conn, ['NOTICE', 'invalid: frame is not JSON']);
    if (!Array.isArray(msg) || typeof msg[0] !== 'string') {
      return this.send(conn, ['NOTICE', 'invalid: a frame is a JSON array beginning with its type']);
    }
    switch (msg[0]) {
      case 'EVENT':
        return this.#onEvent(conn, msg[1]);
      case 'REQ':
        return this.#onReq(conn, msg[1], msg.slice(2));
      case 'CLOSE':
        if (typeof msg[1] !== 'string') return this.send(conn, ['NOTICE', 'invalid: CLOSE without a subscription id']);
        conn.subs.delete(msg[1]);
        this.#heldEose = this.#heldEose.filter((h) => !(h.conn === conn && h.sub === msg[1]));
        this.tenant.changes.notify();
        return;
      case 'AUTH':
        return this.#onAuth(conn, msg[1]);
      default:
        return this.send(conn, ['NOTICE', `invalid: unknown frame type ${JSON.stringify(msg[0])}`]);
    }
  }

  // An OK fault armed for this frame, applied: true when it answered (or swallowed) the frame.
  // `process` handles the frame and gives the OK it earned ({ok, message}).
  #okFault(conn, target, event, process) {
    const fault = this.faults.take('ok', (f) => (f.target === 'auth' ? target === 'auth' : target === 'event' && f.kind === event.kind));
    if (!fault) return false;
    if (fault.action === 'withhold') {
      if (fault.process) process();
      return true;
    }
    if (fault.action === 'delay') {
      // Handled at once; only its OK comes late (and not at all on a socket closed meanwhile).
      const earned = process();
      setTimeout(() => this.#ok(conn, event.id, earned.ok, earned.message), fault.ms ?? 1000).unref();
      return true;
    }
    this.#ok(conn, event.id, false, fault.message ?? 'blocked: refused by the test');
    return true;
  }

  #onAuth(conn, event) {
    const id = typeof event?.id === 'string' ? event.id : null;
    const problem = eventProblem(event);
    const refuse = (message) => (id ? this.#ok(conn, id, false, message) : this.send(conn, ['NOTICE', message]));
    if (problem) return refuse(`invalid: ${problem}`);
    if (event.kind !== 22242) return refuse('invalid: a login is a kind 22242 event');
    if (!conn.challenge) return refuse('invalid: no challenge was sent on this connection');
    if (tagValue(event, 'challenge') !== conn.challenge) return refuse('invalid: the challenge does not match');
    const relayTag = tagValue(event, 'relay') ?? '';
    if (!relayTagMatches(relayTag, conn)) {
      return refuse(`invalid: the relay tag ${JSON.stringify(relayTag)} does not name ${conn.scheme}://${conn.host}`);
    }
    const skew = this.tenant.rules.authWindowSeconds;
    if (Math.abs(event.created_at - Date.now() / 1000) > skew) {
      return refuse(`invalid: created_at is more than ${skew / 60} minutes from now`);
    }
    const login = () => {
      conn.authed.add(event.pubkey);
      conn.pubkey ??= event.pubkey;
      this.tenant.changes.notify();
      return { ok: true, message: '' };
    };
    if (this.#okFault(conn, 'auth', event, login)) return;
    login();
    this.#ok(conn, event.id, true, '');
  }

  #onEvent(conn, event) {
    const id = typeof event?.id === 'string' ? event.id : null;
    const problem = eventProblem(event);
    if (problem) {
      if (id) return this.#ok(conn, id, false, `invalid: ${problem}`);
      return this.send(conn, ['NOTICE', `invalid: ${problem}`]);
    }
    const rules = this.tenant.rules;
    if (rules.requireAuth && conn.authed.size === 0) {
      return this.#ok(conn, event.id, false, 'auth-required: log in first (NIP-42)');
    }
    if (rules.requireAuth && !conn.authed.has(event.pubkey)) {
      return this.#ok(conn, event.id, false, 'restricted: events are taken only from the logged-in key');
    }
    if (event.kind === 22242) return this.#ok(conn, event.id, false, 'invalid: a login goes in an AUTH frame');
    let outcome;
    const process = () => {
      outcome = this.tenant.accept(event, { from: 'client', conn });
      return outcome;
    };
    if (this.#okFault(conn, 'event', event, process)) {
      outcome?.after();
      return;
    }
    process();
    this.#ok(conn, event.id, outcome.ok, outcome.message);
    outcome.after();
  }

  #onReq(conn, sub, filters) {
    if (typeof sub !== 'string' || sub === '' || sub.length > MAX_SUB_ID) {
      return this.send(conn, ['NOTICE', `invalid: REQ needs a subscription id of 1 to ${MAX_SUB_ID} characters`]);
    }
    const closed = (message) => this.send(conn, ['CLOSED', sub, message]);
    if (this.tenant.rules.requireAuth && conn.authed.size === 0) {
      conn.subs.delete(sub);
      return closed('auth-required: log in first (NIP-42)');
    }
    if (filters.length === 0) return closed('invalid: REQ without a filter');
    for (const f of filters) {
      const problem = filterProblem(f);
      if (problem) return closed(`invalid: ${problem}`);
    }
    if (!conn.subs.has(sub) && conn.subs.size >= MAX_SUBSCRIPTIONS) {
      return closed(`error: at most ${MAX_SUBSCRIPTIONS} subscriptions per connection`);
    }
    conn.subs.set(sub, filters);
    this.#heldEose = this.#heldEose.filter((h) => !(h.conn === conn && h.sub === sub));
    for (const event of this.tenant.history(filters, conn.authed)) {
      conn.ws.send(eventFrame(sub, event));
      this.#logEvent(conn, sub, event);
    }
    if (this.faults.eoseHeld(sub)) {
      this.#heldEose.push({ conn, sub });
      this.tenant.changes.notify();
      return;
    }
    this.send(conn, ['EOSE', sub]);
  }

  /** Sends held ends of stored events whose subscription id begins with `prefix`. */
  releaseEose(prefix = '') {
    const [release, keep] = partition(this.#heldEose, (h) => h.sub.startsWith(prefix));
    this.#heldEose = keep;
    for (const { conn, sub } of release) if (conn.subs.has(sub)) this.send(conn, ['EOSE', sub]);
    return { released: release.length };
  }

  /**
   * Sends an accepted event to every open subscription it matches and whose reader may see it.
   * Subscriptions of one id (pages use the same ids) share one encoded frame.
   */
  deliver(event) {
    let frames = 0;
    const encoded = new Map(); // subscription id -> frame bytes
    for (const conn of this.connections.values()) {
      if (!conn.open || conn.subs.size === 0) continue;
      if (!this.tenant.groups.visible(event, conn.authed)) continue;
      for (const [sub, filters] of conn.subs) {
        if (!matchesAny(filters, event)) continue;
        let bytes = encoded.get(sub);
        if (!bytes) encoded.set(sub, (bytes = Buffer.from(eventFrame(sub, event))));
        conn.ws.send(bytes, { binary: false });
        this.#logEvent(conn, sub, event);
        frames++;
      }
    }
    if (frames) this.tenant.changes.notify();
    return frames;
  }

  /** Runs `fn` with every socket corked, so a burst of frames leaves in few writes. */
  burst(fn) {
    const sockets = [];
    for (const conn of this.connections.values()) {
      const socket = conn.open ? conn.ws._socket : null;
      if (socket?.cork) {
        socket.cork();
        sockets.push(socket);
      }
    }
    try {
      return fn();
    } finally {
      for (const socket of sockets) socket.uncork();
    }
  }

  /** Log entries as plain records, texts written out. */
  readFrames(pred = () => true) {
    const out = [];
    for (const f of this.frames) {
      if (!pred(f)) continue;
      const { event, ...rest } = f;
      out.push(event ? { ...rest, text: eventFrame(f.sub, event) } : rest);
    }
    return out;
  }

  clearLogs() {
    this.frames = [];
    this.#heldEose = [];
  }

  close() {
    for (const { socket } of this.#heldUpgrades.splice(0)) socket.destroy();
    for (const conn of this.connections.values()) conn.ws.terminate();
    this.wss.close();
  }
}

// The JSON of an event is written once and shared by every frame that carries it.
const eventJson = new WeakMap();
export function eventFrame(sub, event) {
  let json = eventJson.get(event);
  if (!json) eventJson.set(event, (json = JSON.stringify(event)));
  return `["EVENT",${JSON.stringify(sub)},${json}]`;
}

function safeParse(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function partition(list, pred) {
  const yes = [];
  const no = [];
  for (const x of list) (pred(x) ? yes : no).push(x);
  return [yes, no];
}
