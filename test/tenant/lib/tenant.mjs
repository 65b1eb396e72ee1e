// One test tenant: a community's relay and HTTP services on one port (ws + http on loopback, or
// wss + https for a host of the test tenant domain), with its own state, relay key and faults.
import { agentReplyPlan, runAgentReply } from './agentReply.mjs';
import http from 'node:http';
import https from 'node:https';
import { Changes } from './waits.mjs';
import { EventStore, answerOrder, isEphemeral, slotOf } from './store.mjs';
import { Groups } from './groups.mjs';
import { Relay, MAX_LIMIT } from './relay.mjs';
import { Http } from './http.mjs';
import { Media } from './media.mjs';
import { Services } from './services.mjs';
import { LocalHarness } from './agents.mjs';
import { Desks, LocalDeskViewer } from './desks.mjs';
import { Directory } from './directory.mjs';
import { Updates } from './updates.mjs';
import { WhiteboardSync } from './whiteboard.mjs';
import { Faults } from './faults.mjs';
import { fixtures, newSecretKey, publicKeyOf, secretFor, sign, verifyFast } from './keys.mjs';
import { eventProblem, plainEvent, shapeProblem } from './filters.mjs';

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** The rules a tenant starts with; `createTenant({ rules })` and `setRules` override fields. */
export const DEFAULT_RULES = Object.freeze({
  /** NIP-42 login before EVENT and REQ; events only from a logged-in key. */
  requireAuth: true,
  /** How far a login's or authorisation's created_at may be from now. */
  authWindowSeconds: 600,
  /** Anyone may join an open group as a plain member. */
  selfJoinOpen: true,
  /** Roles that may add and remove others and change roles. */
  adminRoles: ['owner', 'admin'],
  /** Kinds only the relay signs; refused from clients ("restricted: …"). */
  relayOnlyKinds: [...range(39000, 39009), 40902, 44100],
  /** Largest upload body. */
  maxUploadBytes: 25 * 1024 * 1024,
  /** GET /media/… needs a "get" authorisation. */
  mediaGetNeedsAuth: true,
});

export class Tenant {
  changes = new Changes();
  store = new EventStore();
  faults = new Faults();
  #relayClock = new Map(); // slot -> last created_at the relay used
  #deleted = new Set();
  #recentEphemeral = new Set();
  /** Advanced by `reset` and `close`: a scripted agent reply of an earlier epoch stops. */
  #replyEpoch = 0;

  constructor({ id, host, tls, relayKey, rules }) {
    this.id = id;
    this.hostName = host ?? null; // a host of the test tenant domain in remote mode
    this.tls = tls ?? null;
    this.relaySecret = relayKey ?? newSecretKey();
    this.relayPubkey = publicKeyOf(this.relaySecret);
    this.initialRules = { ...DEFAULT_RULES, ...(rules ?? {}) };
    this.rules = { ...this.initialRules };
    this.infoExtra = {};
    this.groups = new Groups(this);
    this.relay = new Relay(this);
    this.http = new Http(this);
    this.media = new Media(this);
    this.services = new Services(this);
    this.directory = new Directory(this);
    this.desks = new Desks(this);
    this.updates = new Updates(this);
    this.whiteboard = new WhiteboardSync(this);
    this.http.route(
      { method: 'GET', path: '/', handle: () => this.http.relayInfo() },
      { method: 'GET', path: '/_liveness', handle: () => ({ status: 200, body: { ok: true } }) },
      ...this.media.routes(),
      this.directory.route(),
      ...this.updates.routes(),
      ...this.desks.routes(),
      this.services.route(),
    );
  }

  async listen(port = 0) {
    const server = this.tls ? https.createServer({ key: this.tls.key, cert: this.tls.cert }) : http.createServer();
    server.on('request', (req, res) => void this.http.handle(req, res));
    server.on('upgrade', (req, socket, head) => {
      if (this.whiteboard.claims(req)) this.whiteboard.upgrade(req, socket, head);
      else this.relay.upgrade(req, socket, head);
    });
    server.on('clientError', (_err, socket) => socket.destroy());
    // Clients keep connections for a while between requests (a test computes, a page polls);
    // closing idle ones after the default 5 s races with their next request.
    server.keepAliveTimeout = 65_000;
    server.headersTimeout = 66_000;
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, '127.0.0.1', resolve);
    });
    this.server = server;
    this.port = server.address().port;
  }

  info() {
    const address = `127.0.0.1:${this.port}`;
    const remote = this.hostName !== null;
    return {
      id: this.id,
      remote,
      host: remote ? this.hostName : address,
      port: this.port,
      address,
      url: remote ? `wss://${this.hostName}` : `ws://${address}`,
      origin: remote ? `https://${this.hostName}` : `http://${address}`,
      relayPubkey: this.relayPubkey,
      ...(remote ? { spki: this.tls.spki, caFile: this.tls.caFile, caPem: this.tls.caPem } : {}),
    };
  }

  // ---- accepting events -------------------------------------------------------------------

  /**
   * Runs an event through the relay's rules. `from` is "client" (a socket, or the control API
   * publishing as a fixture) or "relay" (the relay's own events: no rules). Returns
   * { ok, message, after } ; `after()` sends what the change makes the relay publish.
   */
  accept(event, { from = 'client' } = {}) {
    const none = () => {};
    const result = (ok, message, after = none) => ({ ok, message, after });
    if (from === 'client' && this.rules.relayOnlyKinds.includes(event.kind)) {
      return result(false, `restricted: only the relay publishes kind ${event.kind}`);
    }
    if (this.store.has(event.id) || this.#recentEphemeral.has(event.id)) {
      return result(true, 'duplicate: already have this event');
    }
    if (this.#deleted.has(event.id)) return result(false, 'invalid: this event was deleted');
    const decision = from === 'client' ? this.groups.decide(event) : null;
    if (decision && !decision.ok) return result(false, decision.message);
    if (event.kind === 5) this.#applyDeletion(event);
    if (isEphemeral(event.kind)) {
      this.#rememberEphemeral(event.id);
    } else if (decision?.store ?? true) {
      const { stored, older } = this.store.add(event);
      if (!stored && older) return result(true, 'duplicate: a newer version is stored');
    }
    if (decision?.store ?? true) this.relay.deliver(event);
    this.changes.notify();
    const after = () => {
      for (const group of decision?.changed ?? []) this.#publishGroup(group);
      for (const [group, key] of decision?.added ?? []) {
        this.publishAsRelay({ kind: 44100, content: '', tags: [['h', group.id], ['p', key]] });
      }
    };
    return result(true, decision?.message ?? '', after);
  }

  #applyDeletion(event) {
    for (const tag of event.tags) {
      if (tag[0] !== 'e' || !tag[1]) continue;
      const target = this.store.get(tag[1]);
      if (target && target.pubkey === event.pubkey) {
        this.store.remove(target.id);
        this.#deleted.add(target.id);
      }
    }
  }

  #rememberEphemeral(id) {
    this.#recentEphemeral.add(id);
    if (this.#recentEphemeral.size > 100_000) this.#recentEphemeral.delete(this.#recentEphemeral.values().next().value);
  }

  /** Signs `template` with the relay's key and stores and delivers it. */
  publishAsRelay(template) {
    const slot = slotOf({ ...template, pubkey: this.relayPubkey, tags: template.tags ?? [] });
    let createdAt = template.created_at ?? Math.floor(Date.now() / 1000);
    if (slot && template.created_at === undefined) {
      // A change within the same second must still replace the one before.
      createdAt = Math.max(createdAt, (this.#relayClock.get(slot) ?? 0) + 1);
      this.#relayClock.set(slot, createdAt);
    }
    const event = sign({ ...template, created_at: createdAt }, this.relaySecret);
    this.accept(event, { from: 'relay' });
    return event;
  }

  #publishGroup(group) {
    return this.groups.metadataTemplates(group).map((t) => this.publishAsRelay(t));
  }

  /** Stored events for a subscription's filters as a reader with `readers` keys sees them. */
  history(filters, readers) {
    const visible = (e) => this.groups.visible(e, readers);
    const found = new Set();
    for (const f of filters) {
      const limit = Math.min(f.limit ?? MAX_LIMIT, MAX_LIMIT);
      for (const e of this.store.query(f, { limit, visible })) found.add(e);
    }
    return filters.length === 1 ? [...found] : [...found].sort(answerOrder);
  }

  // ---- control calls ------------------------------------------------------------------------

  keyOf(who) {
    if (typeof who === 'string' && fixtures[who]) return fixtures[who].publicKey;
    if (who === 'relay') return this.relayPubkey;
    if (typeof who === 'string' && /^[0-9a-f]{64}$/.test(who)) return who;
    throw new Error(`unknown key ${JSON.stringify(who)}: a fixture name, "relay" or a 64-hex public key`);
  }

  publish({ as, event, ...template }) {
    if (event) {
      const problem = eventProblem(event);
      if (problem) throw new Error(`event: ${problem}`);
      const plain = plainEvent(event);
      const outcome = this.accept(plain, { from: as === 'relay' ? 'relay' : 'client' });
      outcome.after();
      return { event: plain, ok: outcome.ok, message: outcome.message };
    }
    if (typeof template.kind !== 'number') throw new Error('publish needs a kind (or a signed event)');
    if (as === 'relay') return { event: this.publishAsRelay(template), ok: true, message: '' };
    const signed = sign(template, secretFor(as));
    const outcome = this.accept(signed, { from: 'client' });
    outcome.after();
    return { event: signed, ok: outcome.ok, message: outcome.message };
  }

  /**
   * Delivers an edit (40003) of `target` in `group`, signed by `as`, past the relay's rules: the
   * edit of someone other than the message's author, which the relay refuses from clients.
   */
  deliverEdit({ as, group, target, content = '', created_at }) {
    if (typeof group !== 'string' || !group) throw new Error('deliverEdit needs the group ("h") of the message');
    if (typeof target !== 'string' || !/^[0-9a-f]{64}$/.test(target)) throw new Error('deliverEdit needs the target message id (64 hex)');
    const template = { kind: 40003, content, tags: [['h', group], ['e', target]], created_at: created_at ?? Math.floor(Date.now() / 1000) };
    const event = sign(template, secretFor(as));
    const outcome = this.accept(event, { from: 'relay' });
    return { event, ok: outcome.ok, message: outcome.message };
  }

  seed({ events, verify = true }) {
    if (!Array.isArray(events)) throw new Error('seed needs a list of signed events');
    let stored = 0;
    let duplicates = 0;
    const refused = [];
    for (let i = 0; i < events.length; i++) {
      const e = events[i];
      const problem = shapeProblem(e) ?? (verify && !verifyFast(e) ? 'bad id or signature' : null);
      if (problem) {
        refused.push({ index: i, reason: problem });
        continue;
      }
      const outcome = this.store.add(plainEvent(e), { bulk: true });
      if (outcome.stored) stored++;
      else duplicates++;
    }
    this.changes.notify();
    return { stored, duplicates, refused };
  }

  async flood({ events, perSecond, store = false }) {
    if (!Array.isArray(events)) throw new Error('flood needs a list of signed events');
    const plain = events.map(plainEvent);
    const started = Date.now();
    let frames = 0;
    const deliver = (e) => {
      if (store) this.store.add(e);
      frames += this.relay.deliver(e);
    };
    if (!perSecond) {
      this.relay.burst(() => plain.forEach(deliver));
    } else {
      // Paced in 10 ms steps: the events due by now, then wait for the next step.
      let sent = 0;
      while (sent < plain.length) {
        const due = Math.min(plain.length, Math.floor(((Date.now() - started) * perSecond) / 1000) + 1);
        this.relay.burst(() => {
          while (sent < due) deliver(plain[sent++]);
        });
        if (sent < plain.length) await new Promise((r) => setTimeout(r, 10));
      }
    }
    return { sent: plain.length, frames, ms: Date.now() - started, startedAt: started };
  }

  /**
   * An agent's streamed reply into a group: tokens at an interval, then the final message. With
   * `wait` the call answers when the final message is in, else at once; `reset` stops a running one.
   */
  async agentReply({ wait = false, ...args } = {}) {
    const plan = agentReplyPlan(args);
    const epoch = this.#replyEpoch;
    const run = runAgentReply((template) => this.publish(template), plan, () => this.#replyEpoch !== epoch);
    if (wait) return run;
    run.catch(() => {});
    return { started: true, tokens: plan.tokens.length, final: plan.final };
  }

  makeGroup({ owner, members = {}, ...rest }) {
    const named = Array.isArray(members)
      ? Object.fromEntries(members.map((m) => [this.keyOf(m), 'member']))
      : Object.fromEntries(Object.entries(members).map(([m, role]) => [this.keyOf(m), role]));
    const group = this.groups.define({ ...rest, owner: owner === undefined ? undefined : this.keyOf(owner), members: named });
    const events = this.#publishGroup(group);
    return { group: this.groups.list().find((g) => g.id === group.id), events };
  }

  setMember({ group, key, role = 'member', notice = false }) {
    const pubkey = this.keyOf(key);
    const g = this.groups.setMember(group, pubkey, role);
    this.#publishGroup(g);
    if (notice) this.publishAsRelay({ kind: 44100, content: '', tags: [['h', group], ['p', pubkey]] });
    return this.groups.list().find((x) => x.id === group);
  }

  removeMember({ group, key }) {
    const g = this.groups.removeMember(group, this.keyOf(key));
    this.#publishGroup(g);
    return this.groups.list().find((x) => x.id === group);
  }

  setRules(rules) {
    for (const key of Object.keys(rules)) {
      if (!(key in DEFAULT_RULES)) throw new Error(`unknown rule ${JSON.stringify(key)}; rules: ${Object.keys(DEFAULT_RULES).join(', ')}`);
    }
    Object.assign(this.rules, rules);
    return { ...this.rules };
  }

  setInfo(fields) {
    Object.assign(this.infoExtra, fields);
    for (const [k, v] of Object.entries(fields)) if (v === null) delete this.infoExtra[k];
    return { ...this.infoExtra };
  }

  /** Back to a fresh tenant on the same port with the same key; sockets stay unless asked. */
  reset({ dropSockets = false } = {}) {
    this.#replyEpoch += 1;
    this.store.clear();
    this.groups.clear();
    this.faults.clear();
    this.http.clear();
    this.media.clear();
    this.services.clear();
    this.#closeLocalHarness();
    this.#closeLocalViewer();
    this.desks.clear();
    this.directory.clear();
    this.updates.clear();
    this.whiteboard.clear();
    this.#deleted.clear();
    this.#recentEphemeral.clear();
    this.#relayClock.clear();
    this.relay.releaseEose();
    this.relay.clearLogs();
    this.relay.releaseUpgrades();
    this.rules = { ...this.initialRules };
    this.infoExtra = {};
    if (dropSockets) for (const conn of this.relay.select()) this.relay.drop(conn, 'reset');
    this.changes.notify();
    return { reset: true };
  }

  /** The local desk's harness, at the root of a loopback port of its own; started on the first call. */
  async startLocalHarness({ port = 0 } = {}) {
    if (!this.localHarness) {
      const harness = new LocalHarness(this);
      // A port that is taken fails the call and leaves no half-started harness behind.
      await harness.listen(port);
      this.localHarness = harness;
    }
    return this.localHarness.info();
  }

  /** The harness a control call means: the local desk's with `local`, else the one under "/computer". */
  harnessStandIn({ local = false } = {}) {
    if (!local) return this.services.standIn('harness');
    if (!this.localHarness) throw new Error('no local harness: call startLocalHarness first');
    return this.localHarness.standIn;
  }

  /** The local desk's viewer, at the root of a loopback port of its own; started on the first call. */
  async startLocalViewer({ port = 0 } = {}) {
    if (!this.localViewer) {
      const viewer = new LocalDeskViewer(this);
      await viewer.listen(port);
      this.localViewer = viewer;
    }
    return this.localViewer.info();
  }

  /** The viewer a control call means: the local desk's with `local`, else the tenant's and the pool's. */
  viewerStandIn({ local = false } = {}) {
    if (!local) return this.desks.viewer;
    if (!this.localViewer) throw new Error('no local viewer: call startLocalViewer first');
    return this.localViewer.standIn;
  }

  #closeLocalViewer() {
    const viewer = this.localViewer;
    this.localViewer = null;
    return viewer?.close();
  }

  #closeLocalHarness() {
    const harness = this.localHarness;
    this.localHarness = null;
    return harness?.close();
  }

  async close() {
    await this.#closeLocalHarness();
    await this.#closeLocalViewer();
    this.services.standIn('presenter').close();
    this.services.standIn('harness').close();
    this.whiteboard.close();
    this.#replyEpoch += 1;
    this.relay.close();
    if (!this.server) return;
    this.server.closeAllConnections?.();
    await new Promise((resolve) => this.server.close(() => resolve()));
  }
}
