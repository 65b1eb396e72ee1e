// The control calls of one tenant, by name. The HTTP control API and the in-process host run the
// same functions: (tenant, args) -> JSON-ready result. Reads take `count` and `timeoutMs` to wait
// on the server side until enough entries are there.
import { readList } from './waits.mjs';
import { matchesAny } from './filters.mjs';
import { fixtures } from './keys.mjs';

function frameMatcher({ conn, dir, type, sub, subPrefix, kind, id, pubkey, since } = {}) {
  return (f) =>
    (conn === undefined || f.conn === conn) &&
    (dir === undefined || f.dir === dir) &&
    (type === undefined || f.type === type) &&
    (sub === undefined || f.sub === sub) &&
    (subPrefix === undefined || (typeof f.sub === 'string' && f.sub.startsWith(subPrefix))) &&
    (kind === undefined || f.kind === kind) &&
    (id === undefined || f.id === id) &&
    (pubkey === undefined || f.pubkey === pubkey) &&
    (since === undefined || f.seq > since);
}

const wait = (args) => ({ count: args.count, timeoutMs: args.timeoutMs });
const oneOf = (value, allowed, what) => {
  if (!allowed.includes(value)) throw new Error(`${what} must be one of ${allowed.map((a) => JSON.stringify(a)).join(', ')}`);
  return value;
};

export const TENANT_OPS = {
  info: (t) => t.info(),
  reset: (t, a) => t.reset(a),
  rules: (t) => ({ ...t.rules }),
  setRules: (t, a) => t.setRules(a),
  setInfo: (t, a) => t.setInfo(a),

  // Publishing and seeding
  publish: (t, a) => t.publish(a),
  deliverEdit: (t, a) => t.deliverEdit(a),
  seed: (t, a) => t.seed(a),
  flood: (t, a) => t.flood(a),
  agentReply: (t, a) => t.agentReply(a),

  // Groups
  makeGroup: (t, a) => t.makeGroup(a),
  setMember: (t, a) => t.setMember(a),
  removeMember: (t, a) => t.removeMember(a),
  groups: (t) => t.groups.list(),

  // HTTP: scripted answers and services
  script: (t, a) => t.http.script(a),
  unscript: (t, a) => t.http.unscript(a.id),
  scripts: (t) => t.http.scripts(),
  startService: (t, a) => t.services.start(a.name, a),
  stopService: (t, a) => t.services.stop(a.name),
  services: (t) => t.services.list(),

  // The presenter stand-in under "/presenter"
  presenter: (t) => t.services.standIn('presenter').read(),
  presenterSeed: (t, a) => t.services.standIn('presenter').seed(a),
  presenterSet: (t, a) => t.services.standIn('presenter').set(a),
  presenterScript: (t, a) => t.services.standIn('presenter').script(a),
  presenterUnscript: (t, a) => t.services.standIn('presenter').unscript(a.id),
  presenterRelease: (t, a) => t.services.standIn('presenter').release(a.id),
  presenterPush: (t, a) => t.services.standIn('presenter').push(a),
  presenterDrop: (t, a) => t.services.standIn('presenter').hub.drop(a),
  presenterStreams: (t, a) => streamsOf(t, t.services.standIn('presenter'), a),
  presenterRequests: (t, a) => readList(t.changes, () => t.services.standIn('presenter').requests(a), { ...wait(a), what: 'presenter requests' }),
  // The presenter's whiteboard sync under "/presenter/sync/<room>"
  presenterSyncFault: (t, a) => t.whiteboard.setFault(a),
  presenterSyncConnections: (t, a) =>
    readList(t.changes, () => t.whiteboard.connections().filter((c) => a.open === undefined || c.open === a.open), { ...wait(a), what: 'whiteboard sync connections' }),
  presenterSyncRecords: (t, a) => t.whiteboard.records(a.room),
  // The harness stand-in under "/computer", or with `local` the local desk's (startLocalHarness)
  startLocalHarness: (t, a) => t.startLocalHarness(a),
  harness: (t, a) => t.harnessStandIn(a).read(),
  harnessSeed: (t, a) => t.harnessStandIn(a).seed(a),
  harnessSet: (t, { local, ...a }) => t.harnessStandIn({ local }).set(a),
  harnessScript: (t, { local, ...a }) => t.harnessStandIn({ local }).script(a),
  harnessUnscript: (t, a) => t.harnessStandIn(a).unscript(a.id),
  harnessPush: (t, a) => t.harnessStandIn(a).push(a),
  harnessDrop: (t, a) => t.harnessStandIn(a).hub.drop(a),
  harnessStreams: (t, a) => streamsOf(t, t.harnessStandIn(a), a),
  harnessRequests: (t, a) => readList(t.changes, () => t.harnessStandIn(a).requests(a), { ...wait(a), what: 'harness requests' }),

  // The desk viewer stand-in (the pool's and the tenant's), or with `local` the local desk's (startLocalViewer)
  startLocalViewer: (t, a) => t.startLocalViewer(a),
  viewerSet: (t, { local, ...a }) => t.viewerStandIn({ local }).set(a),
  viewerRequests: (t, { local, ...a }) => readList(t.changes, () => t.viewerStandIn({ local }).requests(a), { ...wait(a), what: 'viewer loads' }),
  // The directory stand-in
  directory: (t) => t.directory.read(),
  directorySeed: (t, a) => t.directory.seed(a),
  directoryScript: (t, a) => t.directory.script(a),
  directoryUnscript: (t, a) => t.directory.unscript(a.id),
  directoryRelease: (t, a) => t.directory.release(a.id),
  directoryScripts: (t) => t.directory.scripts(),
  directorySwitch: (t, a) => t.directory.setSwitches(a),
  directoryRequests: (t, a) => readList(t.changes, () => t.directory.requests(a), { ...wait(a), what: 'directory requests' }),
  // The update host
  setUpdateFeed: (t, a) => t.updates.setFeed(a),
  putUpdatePackage: (t, a) => t.updates.putPackage(a),
  updates: (t) => t.updates.read(),

  // Reads (with server-side waits)
  connections: (t, a) => {
    const pick = (c) => (a.open === undefined || c.open === a.open) && (a.pubkey === undefined || c.authed.has(a.pubkey));
    return readList(t.changes, () => [...t.relay.connections.values()].filter(pick).map((c) => t.relay.describe(c)), { ...wait(a), what: 'connections' });
  },
  frames: (t, a) => readList(t.changes, () => t.relay.readFrames(frameMatcher(a)), { ...wait(a), what: 'frames' }),
  events: (t, a) => {
    const filters = a.filters ?? (a.filter ? [a.filter] : [{}]);
    return readList(t.changes, () => t.store.all().filter((e) => matchesAny(filters, e)), { ...wait(a), what: 'stored events' });
  },
  requests: (t, a) => readList(t.changes, () => t.http.read(a), { ...wait(a), what: 'requests' }),
  uploads: (t, a) => readList(t.changes, () => t.media.list(), { ...wait(a), what: 'uploads' }),

  // Faults
  refuseUpgrade: (t, a) => t.faults.arm('upgrade', { action: 'refuse', status: a.status ?? 503, times: a.times, always: a.always }),
  holdUpgrade: (t, a) => t.faults.arm('upgrade', { action: 'hold', times: a.times, always: a.always }),
  releaseUpgrades: (t, a) => t.relay.releaseUpgrades(a),
  heldUpgrades: (t, a) => t.changes.until(() => t.relay.heldUpgrades, (n) => n >= (a.count ?? 0), { timeoutMs: a.timeoutMs, what: `${a.count} held upgrades` }),
  challengeFault: (t, a) =>
    t.faults.arm('challenge', { action: oneOf(a.action, ['delay', 'withhold', 'repeat'], 'action'), ms: a.ms, count: a.count, times: a.times, always: a.always }),
  sendChallenge: (t, a) => t.relay.select(a.conn).map((c) => ({ conn: c.id, challenge: t.relay.sendChallenge(c, a.challenge) })),
  okFault: (t, a) => {
    oneOf(a.target, ['auth', 'event'], 'target');
    if (a.target === 'event' && !Number.isInteger(a.kind)) throw new Error('an OK fault on events names their kind');
    if (a.ms !== undefined && !(Number.isFinite(a.ms) && a.ms >= 0)) throw new Error('ms must be a number of milliseconds, 0 or more');
    return t.faults.arm('ok', {
      action: oneOf(a.action, ['refuse', 'withhold', 'delay'], 'action'),
      target: a.target,
      kind: a.kind,
      message: a.message,
      ms: a.ms,
      process: a.process ?? false,
      times: a.times,
      always: a.always,
    });
  },
  holdEose: (t, a) => {
    t.faults.holdEose(a.prefix ?? '');
    return t.faults.list();
  },
  releaseEose: (t, a) => {
    t.faults.unholdEose(a.prefix);
    return t.relay.releaseEose(a.prefix ?? '');
  },
  faults: (t) => t.faults.list(),
  clearFaults: (t) => {
    t.faults.clear();
    return t.faults.list();
  },
  sendClosed: (t, a) => sendTo(t, a.conn, ['CLOSED', a.sub, a.message ?? '']),
  sendNotice: (t, a) => sendTo(t, a.conn, ['NOTICE', a.message ?? '']),
  sendRaw: (t, a) => {
    if (typeof a.text !== 'string') throw new Error('sendRaw needs the frame as text');
    return sendTo(t, a.conn, a.text);
  },
  sendBinary: (t, a) => {
    if (typeof a.base64 !== 'string' && typeof a.text !== 'string') throw new Error('sendBinary needs the bytes as base64 or text');
    const bytes = typeof a.base64 === 'string' ? Buffer.from(a.base64, 'base64') : Buffer.from(a.text, 'utf8');
    const conns = t.relay.select(a.conn);
    return { sent: conns.filter((c) => t.relay.sendBinary(c, bytes)).map((c) => c.id) };
  },
  drop: (t, a) => {
    const how = oneOf(a.how ?? 'close', ['close', 'reset'], 'how');
    const conns = t.relay.select(a.conn);
    for (const c of conns) t.relay.drop(c, how, a.code ?? 1000, a.reason ?? '');
    return { dropped: conns.map((c) => c.id) };
  },
};

/** A stand-in's stream counts; with `open` (and `timeoutMs`) once that many are open. */
function streamsOf(t, standIn, a) {
  if (a.open === undefined) return standIn.hub.describe();
  return t.changes.until(() => standIn.hub.describe(), (d) => d.open === a.open, { timeoutMs: a.timeoutMs, what: `${a.open} open streams` });
}

function sendTo(t, which, frame) {
  const conns = t.relay.select(which);
  return { sent: conns.filter((c) => t.relay.send(c, frame)).map((c) => c.id) };
}

/** The fixture identities, public and secret keys included (they are test-only). */
export const fixtureIdentities = () => structuredClone(fixtures);
