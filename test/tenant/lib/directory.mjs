// The community's directory service under "/directory": members and roles, invites, connectors,
// the bots' skills and routines, the brain access matrix, team templates, usage, unread badges,
// the members' read cursors, support tickets (which need no key: the page files them with the role header only)
// and the CRM of each community (lib/crm.mjs).
// Every request is logged as it arrived (method, raw path, headers, body) with the verdict on its
// NIP-98 authorisation; scripted answers per route of the table come next, then the stand-in's own
// answer from its in-memory state.
//
// The caller is the key in "X-Platform-Pubkey" (the directory trusts that header, as the real one
// does; the verdict shows whether a signed authorisation backs it). Members' routes answer 401
// "unauthorized" without the header and 403 "not_a_member" for a key that is no active member;
// the admin routes 403 "admin_required" for other roles.
import { randomBytes, randomUUID } from 'node:crypto';
import { ScriptBook, playScript } from './scripts.mjs';
import { nip98Verdict } from './nip98.mjs';
import * as crm from './crm.mjs';

export const DIRECTORY_PREFIX = '/directory';
export const BRAIN_DATA_CLASSES = ['ai_chat', 'channels', 'dms', 'directory', 'usage', 'bot_private'];
export const APP_ROLES = ['admin', 'builder', 'sales', 'support', 'member'];
const HEX64 = /^[0-9a-f]{64}$/;
const NIP98_WINDOW_SECONDS = 60;
const INVITE_DAYS = 7;
const LOG_CAP = 10_000;

const fail = (status, error, extra = {}) => ({ status, body: { error, ...extra } });
const ok = (body) => ({ status: 200, body });
const noContent = () => ({ status: 204, body: '' });
const text = (v) => (typeof v === 'string' ? v.trim() : '');
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const nowIso = () => new Date().toISOString();
const grantsWith = (on) => Object.fromEntries(BRAIN_DATA_CLASSES.map((c) => [c, on.includes(c)]));

function defaultState() {
  return {
    members: new Map(), // pubkey -> Member
    invites: [],
    bots: [{ id: 'bot-ostra', slug: 'ostra', displayName: 'Ostra' }],
    catalog: [
      {
        id: 'github',
        label: 'GitHub',
        description: 'Repositories, issues and pull requests for the agents.',
        scope: 'host',
        connectable: true,
        oauthConfigured: false,
        configHint: 'A token with repository access.',
      },
      {
        id: 'google-drive',
        label: 'Google Drive',
        description: 'Your documents, for your own agent turns.',
        scope: 'user',
        connectable: true,
        oauthConfigured: true,
        configHint: '',
      },
    ],
    connectors: new Map(), // type -> Connector
    skills: new Map(), // bot slug -> Skill[]
    routines: new Map(), // bot slug -> Routine[]
    templates: [],
    roleGrants: { admin: grantsWith(BRAIN_DATA_CLASSES), member: grantsWith(['ai_chat']) },
    botGrants: new Map(), // bot id -> grants
    badges: new Map(), // pubkey -> count
    readCursors: new Map(), // pubkey -> Map(conversation id -> seconds)
    weekly: { percent: 12, resetInDays: 3 },
    onDemand: { spentUsd: 0, capUsd: 50, unlimited: false },
    phoneSystem: { provider: 'ringcentral', connected: false },
    calls: [],
    tickets: [], // newest first
    // The factory card new tickets get: null (none), or an address with "<id>" standing for the ticket's id.
    factoryCardUrl: null,
    // What GitHub says of the next tokens: null (verified), or the reason verification failed.
    githubVerifyError: null,
    // The host pool desks are minted on: null (the host the request came in on), or a host the
    // test maps to the tenant (the build's isolated-computer host).
    computerHost: null,
    computerSessions: new Map(), // session id -> minted pool desk
    crm: new Map(), // community host ("X-Community-Host") -> its CRM
  };
}

// ---- the route table ----------------------------------------------------------------------------

// [method, path under the prefix (":name" takes one segment), who may call, answer(ctx, state)].
// Who: "anyone" (no check), "key" (the key header only), "member", "admin".
const ROUTES = [
  ['GET', '/members/me', 'key', (c, s) => {
    const member = s.members.get(c.caller);
    return member ? ok({ member }) : fail(404, 'not_a_member');
  }],
  ['GET', '/members/roster', 'member', (c, s) => ok({ members: [...s.members.values()] })],
  ['POST', '/members/claim-admin', 'key', claimAdmin],
  ['DELETE', '/members/:pubkey', 'admin', (c, s) => {
    const member = s.members.get(c.params.pubkey);
    if (!member) return fail(404, 'not_found');
    s.members.delete(member.pubkey);
    return ok({ member });
  }],
  ['GET', '/invites', 'member', (c, s) => ok({ invites: s.invites.filter((i) => !i.revokedAt).map(publicInvite) })],
  ['POST', '/invites', 'admin', createInvite],
  ['POST', '/invites/redeem', 'anyone', redeemInvite],
  ['POST', '/invites/revoke', 'admin', (c, s) => {
    const invite = s.invites.find((i) => i.id === c.json.id && !i.revokedAt);
    if (!invite) return fail(404, 'not_found');
    invite.revokedAt = nowIso();
    return ok({ revoked: true, id: invite.id });
  }],
  ['GET', '/usage/summary', 'member', usageSummary],
  ['GET', '/connectors/catalog', 'member', (c, s) => ok({ connectors: s.catalog.map((e) => ({ ...e, status: s.connectors.get(e.id)?.status ?? 'off' })) })],
  ['GET', '/connectors', 'member', (c, s) => ok({ connectors: [...s.connectors.values()] })],
  ['POST', '/connectors/github', 'admin', connectGitHub],
  ['POST', '/connectors/:id/connect', 'member', connectConnector],
  ['DELETE', '/connectors/:id', 'member', (c, s) => {
    s.connectors.delete(c.params.id);
    return noContent();
  }],
  ['GET', '/bots', 'member', (c, s) => ok({ bots: s.bots })],
  ['PUT', '/bots/:botId/display-name', 'admin', (c, s) => {
    const bot = s.bots.find((b) => b.id === c.params.botId || b.slug === c.params.botId);
    if (!bot) return fail(404, 'not_found');
    const displayName = text(c.json.displayName);
    if (!displayName) return fail(400, 'bad_request', { message: 'displayName is required' });
    bot.displayName = displayName;
    return ok({ bot });
  }],
  ['GET', '/bots/:bot/skills', 'member', (c, s) => listOf(s.skills, c, 'skills')],
  ['POST', '/bots/:bot/skills', 'admin', (c, s) => createIn(s.skills, c, 'skill', newSkill)],
  ['PATCH', '/bots/:bot/skills/:skillId', 'admin', (c, s) => patchIn(s.skills, c, 'skill', c.params.skillId, SKILL_FIELDS)],
  ['DELETE', '/bots/:bot/skills/:skillId', 'admin', (c, s) => deleteIn(s.skills, c, c.params.skillId)],
  ['GET', '/bots/:bot/routines', 'member', (c, s) => listOf(s.routines, c, 'routines')],
  ['POST', '/bots/:bot/routines', 'admin', (c, s) => createIn(s.routines, c, 'routine', newRoutine)],
  ['PATCH', '/bots/:bot/routines/:routineId', 'admin', (c, s) => patchIn(s.routines, c, 'routine', c.params.routineId, ROUTINE_FIELDS)],
  ['DELETE', '/bots/:bot/routines/:routineId', 'admin', (c, s) => deleteIn(s.routines, c, c.params.routineId)],
  ['POST', '/bots/:bot/routines/:routineId/run', 'admin', runRoutine],
  ['GET', '/plugins/ringcentral/incoming', 'member', (c, s) => ok({ phoneSystem: s.phoneSystem, calls: s.calls })],
  ['GET', '/brain/access-matrix', 'member', (c, s) => ok(brainState(c, s))],
  ['PUT', '/brain/access-matrix', 'admin', (c, s) => {
    if (!isObject(c.json.roles) || !Object.values(c.json.roles).every(isObject)) return fail(400, 'bad_request', { message: 'roles must map roles to grants' });
    s.roleGrants = structuredClone(c.json.roles);
    return ok(brainState(c, s));
  }],
  ['GET', '/brain/access-matrix/bots/:botId', 'member', (c, s) => ok(botGrants(c, s))],
  ['PUT', '/brain/access-matrix/bots/:botId', 'admin', (c, s) => {
    if (!isObject(c.json.grants)) return fail(400, 'bad_request', { message: 'grants must be an object' });
    s.botGrants.set(c.params.botId, structuredClone(c.json.grants));
    return ok(botGrants(c, s));
  }],
  ['GET', '/agent-team-templates', 'member', (c, s) => ok({ templates: s.templates })],
  ['POST', '/agent-team-templates', 'admin', (c, s) => {
    const name = text(c.json.name);
    if (!name) return fail(400, 'bad_request', { message: 'name is required' });
    const at = nowIso();
    const template = { id: randomUUID(), name, slots: c.json.slots ?? [], createdAt: at, updatedAt: at };
    s.templates.push(template);
    return ok({ template });
  }],
  ['GET', '/support-tickets', 'anyone', (c, s) => ok({ tickets: s.tickets })],
  ['POST', '/support-tickets', 'anyone', createTicket],
  ['PATCH', '/support-tickets/:ticketId', 'anyone', (c, s) => {
    const ticket = s.tickets.find((t) => t.id === c.params.ticketId);
    if (!ticket) return fail(404, 'not_found', { message: 'Ticket not found' });
    if (!TICKET_STATUSES.includes(c.json.status)) return fail(400, 'bad_request', { message: `status must be one of ${TICKET_STATUSES.join(', ')}` });
    Object.assign(ticket, { status: c.json.status, lastUpdated: nowIso() });
    return ok({ ticket });
  }],
  ['GET', '/conversation-read', 'member', (c, s) => ok({ cursors: Object.fromEntries(s.readCursors.get(c.caller) ?? []) })],
  ['PUT', '/conversation-read', 'member', (c, s) => {
    const conversationId = c.json.conversationId;
    const lastReadAt = c.json.lastReadAt;
    if (typeof conversationId !== 'string' || conversationId === '') return fail(400, 'bad_request', { message: 'conversationId is required' });
    if (typeof lastReadAt !== 'number' || !Number.isFinite(lastReadAt) || lastReadAt < 0) {
      return fail(400, 'bad_request', { message: 'lastReadAt must be a non-negative number of seconds' });
    }
    let cursors = s.readCursors.get(c.caller);
    if (!cursors) s.readCursors.set(c.caller, (cursors = new Map()));
    // A cursor never moves back: another device may report an older one later.
    const kept = Math.max(cursors.get(conversationId) ?? 0, lastReadAt);
    cursors.set(conversationId, kept);
    return ok({ conversationId, lastReadAt: kept });
  }],
  ['POST', '/computer/session', 'member', mintComputerSession],
  ['POST', '/apns/unread-badge', 'member', (c, s) => {
    const count = c.json.count;
    if (!Number.isSafeInteger(count) || count < 0) return fail(400, 'bad_request', { message: 'count must be a non-negative integer' });
    s.badges.set(c.caller, count);
    return ok({ unread_badge: count });
  }],
  ['GET', '/contacts', 'member', crm.listContacts],
  ['POST', '/contacts', 'member', crm.createContact],
  ['GET', '/contacts/:id', 'member', crm.getContact],
  ['PATCH', '/contacts/:id', 'member', crm.updateContact],
  ['DELETE', '/contacts/:id', 'member', crm.deleteContact],
  ['GET', '/companies', 'member', crm.listCompanies],
  ['POST', '/companies', 'member', crm.createCompany],
  ['PATCH', '/companies/:id', 'member', crm.updateCompany],
  ['DELETE', '/companies/:id', 'member', crm.deleteCompany],
  ['GET', '/pipeline', 'member', crm.getPipeline],
  ['POST', '/opportunities', 'member', crm.createOpportunity],
  ['PATCH', '/opportunities/:id', 'member', crm.updateOpportunity],
  ['DELETE', '/opportunities/:id', 'member', crm.deleteOpportunity],
  ['GET', '/activities', 'member', crm.listActivities],
  ['POST', '/activities', 'member', crm.createActivity],
  ['GET', '/tasks', 'member', crm.listTasks],
  ['POST', '/tasks', 'member', crm.createTask],
  ['PATCH', '/tasks/:id', 'member', crm.updateTask],
].map(([method, path, who, answer]) => ({ method, path, who, answer, name: `${method} ${path}`, segments: path.split('/').slice(1) }));

export const DIRECTORY_ROUTES = ROUTES.map((r) => r.name);

/** The route and its decoded parameters for a raw path under the prefix, or null. */
function findRoute(method, rest) {
  return findTableRoute(ROUTES, method, rest);
}

/**
 * The route of a table (entries with `method` and `segments`, ":name" taking one segment) for a
 * raw path, with its decoded parameters; {route: null} when only the method differs; null when
 * no route has the path.
 */
export function findTableRoute(routes, method, rest) {
  const segments = rest.split('/').slice(1);
  let pathKnown = false;
  for (const route of routes) {
    if (route.segments.length !== segments.length) continue;
    const params = {};
    const fits = route.segments.every((want, i) => {
      if (!want.startsWith(':')) return want === segments[i];
      if (segments[i] === '') return false;
      params[want.slice(1)] = decodeSegment(segments[i]);
      return true;
    });
    if (!fits) continue;
    if (route.method === method) return { route, params };
    pathKnown = true;
  }
  return pathKnown ? { route: null } : null;
}

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// ---- answers ------------------------------------------------------------------------------------

const TICKET_STATUSES = ['open', 'in_progress', 'done'];
const orNull = (v) => (typeof v === 'string' && v !== '' ? v : null);

function createTicket(c, s) {
  const title = text(c.json.title);
  const repro = text(c.json.repro);
  if (!title || !repro) return fail(400, 'bad_request', { message: 'title and repro are required' });
  const id = `ticket-${randomUUID()}`;
  const at = nowIso();
  const ticket = {
    id,
    title,
    repro,
    severity: text(c.json.severity) || 'medium',
    area: text(c.json.area) || 'shell',
    status: 'open',
    appVersion: orNull(c.json.appVersion),
    selectedBot: orNull(c.json.selectedBot),
    reporterPubkey: orNull(c.json.reporterPubkey),
    reporterName: orNull(c.json.reporterName),
    screenshotDataUrl: orNull(c.json.screenshotDataUrl),
    factoryCardUrl: s.factoryCardUrl === null ? null : s.factoryCardUrl.replaceAll('<id>', id),
    createdAt: at,
    lastUpdated: at,
  };
  s.tickets.unshift(ticket);
  return ok({ ticket });
}

function claimAdmin(c, s) {
  const admins = [...s.members.values()].filter((m) => m.appRole === 'admin' && m.pubkey !== c.caller);
  if (admins.length > 0) return fail(403, 'forbidden', { message: 'This community already has an admin.' });
  const before = s.members.get(c.caller);
  const member = {
    ...memberRecord({ pubkey: c.caller }),
    ...before,
    ...(text(c.json.displayName) ? { displayName: text(c.json.displayName) } : {}),
    ...(text(c.json.email) ? { email: text(c.json.email) } : {}),
    appRole: 'admin',
    appStatus: 'active',
  };
  s.members.set(member.pubkey, member);
  return ok({ member });
}

const publicInvite = ({ revokedAt, ...invite }) => invite;

function createInvite(c, s) {
  const email = text(c.json.email).toLowerCase();
  const appRole = c.json.appRole ?? 'member';
  if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) return fail(400, 'invalid_email');
  if (!APP_ROLES.includes(appRole)) return fail(400, 'invalid_role');
  if ([...s.members.values()].some((m) => m.email.toLowerCase() === email && m.appStatus === 'active')) return fail(409, 'email_already_member');
  if (s.invites.some((i) => i.email === email && !i.redeemedAt && !i.revokedAt)) return fail(409, 'invite_already_pending');
  const invite = {
    id: randomUUID(),
    email,
    appRole,
    code: randomBytes(5).toString('hex').toUpperCase(),
    expiresAt: new Date(Date.now() + INVITE_DAYS * 86_400_000).toISOString(),
    redeemedAt: null,
  };
  s.invites.push(invite);
  return ok(publicInvite(invite));
}

function redeemInvite(c, s) {
  const code = text(c.json.code).toUpperCase();
  const pubkey = c.json.pubkey;
  if (typeof pubkey !== 'string' || !HEX64.test(pubkey)) return fail(400, 'bad_request', { message: 'pubkey must be 64 lower-case hex digits' });
  const invite = s.invites.find((i) => i.code === code && !i.revokedAt);
  if (!invite) return fail(404, 'invite_not_found');
  if (invite.redeemedAt) return fail(409, 'invite_already_redeemed');
  if (Date.parse(invite.expiresAt) <= Date.now()) return fail(410, 'invite_expired');
  invite.redeemedAt = nowIso();
  const member = memberRecord({ pubkey, email: invite.email, displayName: text(c.json.displayName), appRole: invite.appRole });
  s.members.set(pubkey, member);
  return ok({ member, invite: publicInvite(invite) });
}

function usageSummary(c, s) {
  const started = Number(c.query.get('sessionStartedAt'));
  const durationMs = c.query.has('sessionStartedAt') && Number.isFinite(started) ? Math.max(0, Date.now() - started) : 0;
  return ok({
    weekly: s.weekly,
    onDemand: s.onDemand,
    policy: { unlimited: s.onDemand.unlimited },
    tokens: { inputTokens: 0, outputTokens: 0 },
    rates: { inputUsdPer1M: 3, outputUsdPer1M: 15 },
    session: { durationMs },
  });
}

// The token is saved either way (as the real service does); a failed verification leaves the
// connector in "error" with the reason.
function connectGitHub(c, s) {
  if (!text(c.json.token)) return fail(400, 'bad_request', { message: 'token is required' });
  const hint = [text(c.json.defaultOwner), text(c.json.defaultRepo)].filter(Boolean).join('/');
  const verifyError = s.githubVerifyError ?? '';
  s.connectors.set('github', { type: 'github', status: verifyError ? 'error' : 'connected', hint, errorMessage: verifyError });
  return ok({ verified: !verifyError, verifyError });
}

function connectConnector(c, s) {
  const entry = s.catalog.find((e) => e.id === c.params.id);
  if (!entry) return fail(404, 'not_found');
  const { defaultOwner, defaultRepo, ...credentials } = c.json;
  const hint = [text(defaultOwner), text(defaultRepo)].filter(Boolean).join('/');
  if (Object.keys(credentials).length === 0 && entry.oauthConfigured) {
    s.connectors.set(entry.id, { type: entry.id, status: 'pending', hint, errorMessage: '' });
    return ok({ connected: false, authorizeUrl: `${c.origin}${DIRECTORY_PREFIX}/oauth/${encodeURIComponent(entry.id)}/authorize` });
  }
  s.connectors.set(entry.id, { type: entry.id, status: 'connected', hint, errorMessage: '' });
  return ok({ connected: true });
}

const SKILL_FIELDS = ['name', 'content', 'connectorTypes', 'enabled'];
const ROUTINE_FIELDS = ['name', 'cronExpr', 'prompt', 'timezone', 'enabled'];

function newSkill(json) {
  if (!text(json.name)) return fail(400, 'bad_request', { message: 'name is required' });
  return { id: randomUUID(), name: text(json.name), content: json.content ?? '', connectorTypes: json.connectorTypes ?? [], enabled: json.enabled ?? true };
}

const isCron = (v) => typeof v === 'string' && v.trim().split(/\s+/).length === 5;

function newRoutine(json) {
  if (!text(json.name)) return fail(400, 'bad_request', { message: 'name is required' });
  if (!isCron(json.cronExpr)) return fail(400, 'invalid_cron');
  return {
    id: randomUUID(),
    name: text(json.name),
    cronExpr: json.cronExpr.trim(),
    prompt: json.prompt ?? '',
    timezone: json.timezone ?? 'UTC',
    enabled: json.enabled ?? true,
    lastRunAt: null,
    lastStatus: null,
    lastError: '',
  };
}

// The bot's list in a per-bot collection; a bot the directory does not know is 404.
function botList(collection, c) {
  if (!c.state.bots.some((b) => b.slug === c.params.bot)) return null;
  if (!collection.has(c.params.bot)) collection.set(c.params.bot, []);
  return collection.get(c.params.bot);
}

function listOf(collection, c, key) {
  const list = botList(collection, c);
  return list ? ok({ [key]: list }) : fail(404, 'not_found', { message: `no bot ${c.params.bot}` });
}

function createIn(collection, c, key, make) {
  const list = botList(collection, c);
  if (!list) return fail(404, 'not_found', { message: `no bot ${c.params.bot}` });
  const record = make(c.json);
  if (record.status) return record;
  list.push(record);
  return ok({ [key]: record });
}

function patchIn(collection, c, key, id, fields) {
  const record = botList(collection, c)?.find((r) => r.id === id);
  if (!record) return fail(404, 'not_found');
  if ('cronExpr' in c.json && fields.includes('cronExpr') && !isCron(c.json.cronExpr)) return fail(400, 'invalid_cron');
  for (const field of fields) if (field in c.json) record[field] = c.json[field];
  return ok({ [key]: record });
}

function deleteIn(collection, c, id) {
  const list = botList(collection, c);
  const i = list ? list.findIndex((r) => r.id === id) : -1;
  if (i < 0) return fail(404, 'not_found');
  list.splice(i, 1);
  return noContent();
}

function runRoutine(c, s) {
  const routine = botList(s.routines, c)?.find((r) => r.id === c.params.routineId);
  if (!routine) return fail(404, 'not_found');
  Object.assign(routine, { lastRunAt: nowIso(), lastStatus: 'success', lastError: '' });
  return ok({ ok: true, routine });
}

// Every call mints a fresh desk, its harness and desktop behind one session token.
function mintComputerSession(c, s) {
  const botId = text(c.json.botId);
  if (!botId) return fail(400, 'bad_request', { message: 'botId is required' });
  const id = randomBytes(6).toString('hex');
  const token = randomBytes(16).toString('hex');
  const base = `${c.scheme}://${s.computerHost ?? c.host}/s/${id}`;
  const session = {
    id,
    token,
    botId,
    botInstanceId: text(c.json.botInstanceId),
    shared: c.json.shared === true,
    pubkey: c.caller,
    harnessUrl: `${base}/harness?session_token=${token}`,
    desktopUrl: `${base}/desktop/vnc.html?session_token=${token}`,
    at: nowIso(),
  };
  s.computerSessions.set(id, session);
  return ok({ harnessUrl: session.harnessUrl, desktopUrl: session.desktopUrl });
}

function brainState(c, s) {
  return { roles: s.roleGrants, classes: BRAIN_DATA_CLASSES, canEdit: s.members.get(c.caller)?.appRole === 'admin' };
}

function botGrants(c, s) {
  const grants = s.botGrants.get(c.params.botId) ?? grantsWith(['ai_chat']);
  return { botId: c.params.botId, grants, classes: BRAIN_DATA_CLASSES, canEdit: s.members.get(c.caller)?.appRole === 'admin' };
}

function memberRecord({ pubkey, email = '', displayName = '', appRole = 'member', appStatus = 'active' }) {
  return { pubkey, email, displayName, appRole, appStatus };
}

// ---- the stand-in -------------------------------------------------------------------------------

export class Directory {
  log = [];
  #nextRequest = 1;
  #scripts = new ScriptBook((pattern, routeName) => pattern === routeName);

  constructor(tenant) {
    this.tenant = tenant;
    this.state = defaultState();
  }

  // "down": every request's connection is dropped unanswered; "corsOff": every request, the
  // preflight included, is answered without the CORS headers, so a browser refuses the answer.
  switches = { down: false, corsOff: false };

  /** Its one entry in the HTTP table; the gate comes before the preflight. */
  route() {
    return { method: '*', path: `${DIRECTORY_PREFIX}/*`, gate: () => this.#gate(), handle: (ctx) => this.#handle(ctx) };
  }

  #gate() {
    if (this.switches.down) return { destroy: true };
    if (this.switches.corsOff) return { status: 403, noCors: true, body: { error: 'cors_off' } };
    return null;
  }

  /** Sets the switches it is given (booleans); answers them all. */
  setSwitches(given = {}) {
    for (const [name, value] of Object.entries(given)) {
      if (!(name in this.switches)) throw new Error(`unknown directory switch ${JSON.stringify(name)}; switches: ${Object.keys(this.switches).join(', ')}`);
      if (typeof value !== 'boolean') throw new Error(`the switch ${name} takes true or false`);
      this.switches[name] = value;
    }
    return { ...this.switches };
  }

  clear() {
    this.switches = { down: false, corsOff: false };
    this.state = defaultState();
    this.log = [];
    this.#scripts.clear();
  }

  async #handle(ctx) {
    const raw = ctx.req.url ?? '/';
    const q = raw.indexOf('?');
    const path = q < 0 ? raw : raw.slice(0, q);
    const found = findRoute(ctx.method, path.slice(DIRECTORY_PREFIX.length));
    const claimedKey = typeof ctx.headers['x-platform-pubkey'] === 'string' ? ctx.headers['x-platform-pubkey'] : undefined;
    const entry = {
      id: `d${this.#nextRequest++}`,
      at: Date.now(),
      method: ctx.method,
      path,
      query: q < 0 ? '' : raw.slice(q),
      route: found?.route?.name ?? null,
      params: found?.params ?? {},
      headers: ctx.headers,
      body: ctx.body.length > 0 ? ctx.body.toString('utf8') : undefined,
      nip98: nip98Verdict({
        authorization: ctx.headers.authorization,
        url: `${ctx.origin}${raw}`,
        method: ctx.method,
        body: ctx.body,
        claimedKey,
        windowSeconds: NIP98_WINDOW_SECONDS,
      }),
      status: null,
    };
    this.log.push(entry);
    if (this.log.length > LOG_CAP) this.log.splice(0, this.log.length - LOG_CAP);
    // Seen as it arrives: a waiting reader finds a request whose answer is still held or delayed.
    this.tenant.changes.notify();
    // A path off the table gets the tenant's usual 404.
    const answer = found ? await this.#answer(ctx, found, claimedKey) : null;
    entry.status = answer?.status ?? 404;
    this.tenant.changes.notify();
    return answer;
  }

  async #answer(ctx, found, claimedKey) {
    if (!found.route) return fail(405, 'method_not_allowed', { message: `${ctx.method} is not allowed here` });
    const script = this.#scripts.take(ctx.method, found.route.name);
    const scripted = script && (await playScript(script));
    if (scripted) return scripted;
    let json = {};
    if (ctx.body.length > 0) {
      try {
        json = JSON.parse(ctx.body.toString('utf8'));
      } catch {
        return fail(400, 'bad_request', { message: 'the body is not JSON' });
      }
      if (!isObject(json)) return fail(400, 'bad_request', { message: 'the body is not a JSON object' });
    }
    const c = { ...ctx, params: found.params, json, caller: claimedKey, state: this.state };
    const refused = this.#refusal(found.route.who, claimedKey);
    return refused ?? found.route.answer(c, this.state);
  }

  #refusal(who, key) {
    if (who === 'anyone') return null;
    if (!key) return fail(401, 'unauthorized', { message: 'X-Platform-Pubkey is required' });
    if (who === 'key') return null;
    const member = this.state.members.get(key);
    if (!member || member.appStatus !== 'active') return fail(403, 'not_a_member');
    if (who === 'admin' && member.appRole !== 'admin') return fail(403, 'admin_required');
    return null;
  }

  // ---- control calls ----------------------------------------------------------------------------

  /** A scripted answer for one route of the table ("METHOD /path" with its ":name" parts). */
  script({ route, ...options }) {
    const known = ROUTES.find((r) => r.name === route);
    if (!known) throw new Error(`unknown directory route ${JSON.stringify(route)}; routes: ${DIRECTORY_ROUTES.join(', ')}`);
    return this.#scripts.add({ ...options, method: known.method, path: known.name });
  }

  unscript(id) {
    return this.#scripts.remove(id);
  }

  release(id) {
    return this.#scripts.release(id);
  }

  scripts() {
    return this.#scripts.list().map(({ path, ...s }) => ({ ...s, route: path }));
  }

  /** Log entries matching `where`. */
  requests({ method, route, path, since } = {}) {
    return this.log.filter(
      (r) =>
        (method === undefined || r.method === method.toUpperCase()) &&
        (route === undefined || r.route === route) &&
        (path === undefined || r.path === path) &&
        (since === undefined || r.at >= since),
    );
  }

  /**
   * Replaces the collections it is given: members (a fixture name serves as `pubkey`), invites,
   * bots, catalog, connectors, skills and routines (bot slug -> list), templates, weekly, onDemand,
   * phoneSystem, calls, tickets, factoryCardUrl, roleGrants (the brain access matrix),
   * githubVerifyError, readCursors (member key or fixture name -> conversation id -> seconds),
   * computerHost (the host pool desks are minted on) and crm (community host -> {stages, contacts, companies, opportunities, activities, tasks}).
   */
  seed(fields) {
    const s = this.state;
    const known = [
      'members', 'invites', 'bots', 'catalog', 'connectors', 'skills', 'routines', 'templates', 'weekly', 'onDemand', 'phoneSystem', 'calls', 'tickets',
      'factoryCardUrl', 'roleGrants', 'githubVerifyError', 'readCursors', 'computerHost', 'crm',
    ];
    for (const key of Object.keys(fields)) {
      if (!known.includes(key)) throw new Error(`unknown directory field ${JSON.stringify(key)}; fields: ${known.join(', ')}`);
    }
    if (fields.members) {
      s.members = new Map(fields.members.map((m) => {
        const record = memberRecord({ ...m, pubkey: this.tenant.keyOf(m.pubkey) });
        return [record.pubkey, record];
      }));
    }
    if (fields.readCursors !== undefined) {
      if (!isObject(fields.readCursors) || !Object.values(fields.readCursors).every((c) => isObject(c) && Object.values(c).every((t) => Number.isFinite(t)))) {
        throw new Error('readCursors maps member keys to {conversation id: seconds}');
      }
      s.readCursors = new Map(Object.entries(fields.readCursors).map(([who, cursors]) => [this.tenant.keyOf(who), new Map(Object.entries(cursors))]));
    }
    if (fields.crm !== undefined) {
      if (!isObject(fields.crm)) throw new Error('crm maps community hosts to {stages, contacts, companies, opportunities, activities, tasks}');
      s.crm = new Map(Object.entries(fields.crm).map(([host, seed]) => [host, crm.crmFromSeed(seed)]));
    }
    if (fields.invites) s.invites = fields.invites.map((i) => ({ id: randomUUID(), redeemedAt: null, ...i }));
    if (fields.connectors) s.connectors = new Map(fields.connectors.map((c) => [c.type, { status: 'connected', hint: '', errorMessage: '', ...c }]));
    for (const key of ['skills', 'routines']) {
      if (fields[key]) s[key] = new Map(Object.entries(fields[key]).map(([bot, list]) => [bot, list.map((r) => ({ id: randomUUID(), ...r }))]));
    }
    if (fields.factoryCardUrl !== undefined && fields.factoryCardUrl !== null && typeof fields.factoryCardUrl !== 'string') {
      throw new Error('factoryCardUrl is an address (with "<id>" for the ticket id) or null');
    }
    if (fields.roleGrants !== undefined && !(isObject(fields.roleGrants) && Object.values(fields.roleGrants).every(isObject))) {
      throw new Error('roleGrants maps roles to grants (data class -> true or false)');
    }
    if (fields.githubVerifyError !== undefined && fields.githubVerifyError !== null && typeof fields.githubVerifyError !== 'string') {
      throw new Error('githubVerifyError is the reason GitHub refuses the token, or null');
    }
    if (fields.computerHost !== undefined && fields.computerHost !== null && (typeof fields.computerHost !== 'string' || !/^[a-z0-9.-]+(:\d+)?$/i.test(fields.computerHost))) {
      throw new Error('computerHost is a host name (with an optional port), or null');
    }
    for (const key of ['bots', 'catalog', 'templates', 'weekly', 'onDemand', 'phoneSystem', 'calls', 'tickets', 'factoryCardUrl', 'roleGrants', 'githubVerifyError', 'computerHost']) {
      if (fields[key] !== undefined) s[key] = structuredClone(fields[key]);
    }
    return this.read();
  }

  /** The whole state as plain records. */
  read() {
    const s = this.state;
    return {
      members: [...s.members.values()],
      invites: s.invites,
      bots: s.bots,
      catalog: s.catalog,
      connectors: [...s.connectors.values()],
      skills: Object.fromEntries(s.skills),
      routines: Object.fromEntries(s.routines),
      templates: s.templates,
      roleGrants: s.roleGrants,
      botGrants: Object.fromEntries(s.botGrants),
      badges: Object.fromEntries(s.badges),
      readCursors: Object.fromEntries([...s.readCursors].map(([who, cursors]) => [who, Object.fromEntries(cursors)])),
      weekly: s.weekly,
      onDemand: s.onDemand,
      phoneSystem: s.phoneSystem,
      calls: s.calls,
      tickets: s.tickets,
      factoryCardUrl: s.factoryCardUrl,
      githubVerifyError: s.githubVerifyError,
      computerHost: s.computerHost,
      computerSessions: [...s.computerSessions.values()],
      crm: Object.fromEntries(s.crm),
    };
  }

  /** A pool desk minted by "POST /computer/session", by its id. */
  computerSession(id) {
    return this.state.computerSessions.get(id) ?? null;
  }
}
