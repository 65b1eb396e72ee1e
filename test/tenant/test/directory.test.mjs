// The directory stand-in: its log with the NIP-98 verdict, the members' and admins' routes, the
// invite round, scripted answers per route, and paths it does not serve.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, test } from 'node:test';
import { key, now, request, signAs, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t), { dropSockets: false });

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const url = (path) => `${tenant.origin}/directory${path}`;

function nip98({ who = 'alice', u, method, payload, kind = 27235, created_at = now(), mutate = (e) => e }) {
  const tags = [['u', u], ['method', method], ...(payload === undefined ? [] : [['payload', payload]])];
  const event = mutate(signAs(who, { kind, content: '', tags, created_at }));
  return `Nostr ${Buffer.from(JSON.stringify(event)).toString('base64')}`;
}

/** A directory request as the page sends it: the community and key headers, JSON bodies. */
function call(path, { method = 'GET', as = 'alice', body, headers = {} } = {}) {
  const text = body === undefined ? undefined : JSON.stringify(body);
  return request(tenant, `/directory${path}`, {
    method,
    body: text,
    headers: {
      'content-type': 'application/json',
      'x-community-host': tenant.host,
      ...(as ? { 'x-platform-pubkey': key(as) } : {}),
      ...headers,
    },
  });
}

const lastEntry = async () => (await tenant.directoryRequests()).at(-1);

describe('the request log and its NIP-98 verdict', () => {
  test('a request is logged as it arrived, escapes kept, parameters decoded', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice', appRole: 'admin' }] });
    const r = await call('/members/a%2Fb%3F%23%20%C3%A9', { method: 'DELETE' });
    assert.equal(r.status, 404);
    const entry = await lastEntry();
    assert.equal(entry.path, '/directory/members/a%2Fb%3F%23%20%C3%A9');
    assert.equal(entry.route, 'DELETE /members/:pubkey');
    assert.deepEqual(entry.params, { pubkey: 'a/b?# é' });
    assert.equal(entry.headers['x-platform-pubkey'], key('alice'));
    assert.equal(entry.nip98, null, 'no Authorization, no verdict');
    assert.equal(entry.status, 404);
  });

  test('verdicts', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice' }] });
    const body = { count: 3 };
    const hash = sha256(JSON.stringify(body));
    const target = url('/apns/unread-badge');
    const good = { u: target, method: 'POST', payload: hash };
    const cases = [
      { name: 'valid', auth: nip98(good), want: null },
      { name: 'another URL', auth: nip98({ ...good, u: url('/apns/unread-badge?x=1') }), want: /"u" .* is not the URL received/ },
      { name: 'another method', auth: nip98({ ...good, method: 'PUT' }), want: /"method" "PUT" is not POST/ },
      { name: 'no payload for a body', auth: nip98({ ...good, payload: undefined }), want: /"payload" null is not the body's SHA-256/ },
      { name: 'the payload of another body', auth: nip98({ ...good, payload: sha256('{}') }), want: /"payload"/ },
      { name: 'made 90 s ago', auth: nip98({ ...good, created_at: now() - 90 }), want: /9\d s away from now \(at most 60\)/ },
      { name: 'made 90 s ahead', auth: nip98({ ...good, created_at: now() + 90 }), want: /s away from now/ },
      { name: 'kind 24242', auth: nip98({ ...good, kind: 24242 }), want: /kind 24242, not 27235/ },
      { name: 'signed by another key than the header', auth: nip98({ ...good, who: 'bob' }), want: /signed by .* not by X-Platform-Pubkey/ },
      { name: 'a broken signature', auth: nip98({ ...good, mutate: (e) => ({ ...e, sig: '0'.repeat(128) }) }), want: /bad signature/ },
      { name: 'not the Nostr scheme', auth: 'Bearer abc', want: /not "Nostr/ },
    ];
    for (const c of cases) {
      const r = await call('/apns/unread-badge', { method: 'POST', body, headers: { authorization: c.auth } });
      assert.equal(r.status, 200, `${c.name}: the stand-in answers whatever the verdict`);
      const { nip98: verdict } = await lastEntry();
      if (c.want === null) assert.deepEqual(verdict, { valid: true, problem: null, pubkey: key('alice') }, c.name);
      else {
        assert.equal(verdict.valid, false, c.name);
        assert.match(verdict.problem, c.want, c.name);
      }
    }
  });

  test('a request without a body needs no payload tag, and a named one must be the empty body\'s', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice' }] });
    const u = url('/members/me');
    await call('/members/me', { headers: { authorization: nip98({ u, method: 'GET' }) } });
    assert.equal((await lastEntry()).nip98.valid, true);
    await call('/members/me', { headers: { authorization: nip98({ u, method: 'GET', payload: sha256('x') }) } });
    assert.match((await lastEntry()).nip98.problem, /"payload"/);
  });
});

describe('routes', () => {
  test('who may call: no key, no member, not an admin, an admin', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice', appRole: 'admin' }, { pubkey: 'bob', appRole: 'sales' }] });
    const invite = { method: 'POST', body: { email: 'x@example.com', appRole: 'sales' } };
    const cases = [
      ['no key', call('/members/roster', { as: null }), 401, 'unauthorized'],
      ['not a member', call('/members/roster', { as: 'mallory' }), 403, 'not_a_member'],
      ['not a member asks for itself', call('/members/me', { as: 'mallory' }), 404, 'not_a_member'],
      ['a sales member invites', call('/invites', { ...invite, as: 'bob' }), 403, 'admin_required'],
      ['an admin invites', call('/invites', { ...invite, as: 'alice' }), 200, undefined],
      ['a member reads the roster', call('/members/roster', { as: 'bob' }), 200, undefined],
    ];
    for (const [name, pending, status, error] of cases) {
      const r = await pending;
      assert.equal(r.status, status, `${name}: ${r.text}`);
      assert.equal(r.json.error, error, name);
    }
  });

  test('an invite is created, listed, redeemed once by a new key, and the key is a member', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice', appRole: 'admin', email: 'alice@example.com' }] });
    const created = await call('/invites', { method: 'POST', body: { email: ' Carol@Example.com ', appRole: 'builder' } });
    assert.equal(created.status, 200, created.text);
    const { code, email } = created.json;
    assert.equal(email, 'carol@example.com');
    assert.deepEqual((await call('/invites')).json.invites.map((i) => [i.code, i.redeemedAt]), [[code, null]]);
    for (const [body, status, error] of [
      [{ email: 'carol@example.com', appRole: 'builder' }, 409, 'invite_already_pending'],
      [{ email: 'alice@example.com', appRole: 'sales' }, 409, 'email_already_member'],
      [{ email: 'not an address', appRole: 'sales' }, 400, 'invalid_email'],
      [{ email: 'z@example.com', appRole: 'owner' }, 400, 'invalid_role'],
    ]) {
      const r = await call('/invites', { method: 'POST', body });
      assert.deepEqual([r.status, r.json.error], [status, error], JSON.stringify(body));
    }

    const redeem = (c) => call('/invites/redeem', { method: 'POST', as: null, body: { code: c, pubkey: key('carol'), displayName: 'Carol' } });
    assert.deepEqual([(await redeem('NOPE')).status, (await redeem('NOPE')).json.error], [404, 'invite_not_found']);
    const redeemed = await redeem(code);
    assert.equal(redeemed.status, 200, redeemed.text);
    assert.equal((await redeem(code)).json.error, 'invite_already_redeemed');
    const me = await call('/members/me', { as: 'carol' });
    assert.deepEqual(me.json.member, { pubkey: key('carol'), email: 'carol@example.com', displayName: 'Carol', appRole: 'builder', appStatus: 'active' });
  });

  test('skills and routines live per bot; an unknown bot or record is not_found', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice', appRole: 'admin' }] });
    const made = await call('/bots/ostra/routines', { method: 'POST', body: { name: 'Digest', cronExpr: '0 9 * * 1', prompt: 'Sum up' } });
    assert.equal(made.status, 200, made.text);
    const { id } = made.json.routine;
    assert.equal((await call('/bots/ostra/routines', { method: 'POST', body: { name: 'x', cronExpr: '* *' } })).json.error, 'invalid_cron');
    const patched = await call(`/bots/ostra/routines/${id}`, { method: 'PATCH', body: { enabled: false } });
    assert.deepEqual([patched.json.routine.enabled, patched.json.routine.name], [false, 'Digest']);
    assert.equal((await call(`/bots/ostra/routines/${id}/run`, { method: 'POST' })).json.routine.lastStatus, 'success');
    assert.equal((await call('/bots/nobody/skills')).json.error, 'not_found');
    assert.equal((await call(`/bots/ostra/routines/${id}`, { method: 'DELETE' })).status, 204);
    assert.equal((await call(`/bots/ostra/routines/${id}`, { method: 'DELETE' })).status, 404);
  });

  test('GitHub tokens are verified or saved in error as seeded; a seeded matrix is served; bad seeds are refused', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice', appRole: 'admin' }], githubVerifyError: 'Bad credentials', roleGrants: { admin: { ai_chat: true } } });
    const refused = await call('/connectors/github', { method: 'POST', body: { token: 'ghp_x', defaultOwner: 'tavrinco' } });
    assert.deepEqual(refused.json, { verified: false, verifyError: 'Bad credentials' });
    assert.deepEqual((await call('/connectors')).json.connectors, [{ type: 'github', status: 'error', hint: 'tavrinco', errorMessage: 'Bad credentials' }]);
    assert.deepEqual((await call('/brain/access-matrix')).json.roles, { admin: { ai_chat: true } });
    await tenant.directorySeed({ githubVerifyError: null });
    assert.deepEqual((await call('/connectors/github', { method: 'POST', body: { token: 'ghp_y' } })).json, { verified: true, verifyError: '' });
    await assert.rejects(tenant.directorySeed({ roleGrants: { admin: true } }), /roleGrants maps roles to grants/);
    await assert.rejects(tenant.directorySeed({ githubVerifyError: 3 }), /githubVerifyError is the reason/);
  });

  test('read cursors are kept per member, never move back, are seedable and refuse bad bodies', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice' }, { pubkey: 'bob' }], readCursors: { alice: { general: 100 } } });
    assert.deepEqual((await call('/conversation-read')).json, { cursors: { general: 100 } });
    assert.deepEqual((await call('/conversation-read', { method: 'PUT', body: { conversationId: 'dm-1', lastReadAt: 50 } })).json, { conversationId: 'dm-1', lastReadAt: 50 });
    assert.equal((await call('/conversation-read', { method: 'PUT', body: { conversationId: 'general', lastReadAt: 90 } })).json.lastReadAt, 100);
    assert.deepEqual((await call('/conversation-read')).json.cursors, { general: 100, 'dm-1': 50 });
    assert.deepEqual((await call('/conversation-read', { as: 'bob' })).json.cursors, {});
    assert.deepEqual((await tenant.directory()).readCursors, { [key('alice')]: { general: 100, 'dm-1': 50 } });
    for (const body of [{ lastReadAt: 1 }, { conversationId: '', lastReadAt: 1 }, { conversationId: 'x', lastReadAt: '1' }, { conversationId: 'x', lastReadAt: -1 }]) {
      assert.equal((await call('/conversation-read', { method: 'PUT', body })).json.error, 'bad_request', JSON.stringify(body));
    }
    assert.equal((await call('/conversation-read', { as: 'mallory' })).json.error, 'not_a_member');
    await assert.rejects(tenant.directorySeed({ readCursors: { alice: { general: 'late' } } }), /readCursors maps member keys/);
  });

  test('paths and methods it does not serve; bodies that are not a JSON object', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice', appRole: 'admin' }] });
    assert.deepEqual((await call('/nowhere')).json, { error: 'not found: /directory/nowhere', path: '/directory/nowhere' });
    assert.equal((await lastEntry()).route, null);
    assert.equal((await call('/members/roster', { method: 'POST' })).status, 405);
    const raw = await request(tenant, '/directory/apns/unread-badge', { method: 'POST', body: '[1]', headers: { 'x-platform-pubkey': key('alice') } });
    assert.deepEqual([raw.status, raw.json.error], [400, 'bad_request']);
  });
});

describe('scripted answers', () => {
  test('per route of the table, any id; used `times` times; the state is not touched', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice', appRole: 'admin' }, { pubkey: 'bob' }] });
    await tenant.directoryScript({ route: 'DELETE /members/:pubkey', status: 502, body: '<html>bad gateway</html>', headers: { 'content-type': 'text/html' }, times: 1 });
    const first = await call(`/members/${key('bob')}`, { method: 'DELETE' });
    assert.deepEqual([first.status, first.text, first.headers['content-type']], [502, '<html>bad gateway</html>', 'text/html']);
    assert.equal((await tenant.directory()).members.length, 2);
    assert.equal((await call(`/members/${key('bob')}`, { method: 'DELETE' })).status, 200, 'used up after one');
    assert.deepEqual(await tenant.directoryScripts(), []);

    await tenant.directoryScript({ route: 'GET /members/me', delay: 150 });
    const started = Date.now();
    assert.equal((await call('/members/me')).status, 200, 'a delay alone keeps the usual answer');
    assert.ok(Date.now() - started >= 140);
    const [entry] = await tenant.directoryRequests({ route: 'GET /members/me' });
    assert.equal(entry.status, 200);
  });

  test('a held answer waits for its release, as long as the test needs', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice' }] });
    const { id } = await tenant.directoryScript({ route: 'GET /members/me', hold: true, times: 1 });
    let answered = false;
    const slow = call('/members/me').then((reply) => ((answered = true), reply));
    const [held] = await tenant.directoryRequests({ route: 'GET /members/me', count: 1, timeoutMs: 5000 });
    assert.equal(held.status, null);
    assert.equal((await call('/members/me')).status, 200, 'the next request passes');
    assert.equal(answered, false);
    assert.deepEqual(await tenant.directoryRelease({ id }), { released: 1 });
    assert.equal((await slow).status, 200);
  });

  test('an unknown route is refused, naming the routes', async () => {
    await assert.rejects(tenant.directoryScript({ route: 'GET /members/:id', status: 500 }), /unknown directory route "GET \/members\/:id"; routes: GET \/members\/me/);
  });

  test('reset forgets state, scripts and the log', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice' }] });
    await tenant.directoryScript({ route: 'GET /bots', status: 500 });
    await call('/bots');
    await tenant.reset();
    assert.deepEqual([(await tenant.directory()).members, await tenant.directoryScripts(), await tenant.directoryRequests()], [[], [], []]);
  });
});

describe('support tickets', () => {
  const ticketCall = (path, options = {}) => call(path, { as: null, ...options, headers: { 'x-platform-role': 'support', ...options.headers } });

  test('filed newest first with the scripted factory card, moved by an id that arrives encoded', async () => {
    await tenant.directorySeed({ factoryCardUrl: 'https://board.example/cards/<id>', tickets: [{ id: 'a/b c', title: 'Old', status: 'open' }] });
    const made = await ticketCall('/support-tickets', { method: 'POST', body: { title: ' Crash ', repro: 'Start it', severity: 'high', area: 'chat', appVersion: '1.0.0', selectedBot: 'Ostra' } });
    assert.equal(made.status, 200);
    const { ticket } = made.json;
    assert.deepEqual([ticket.title, ticket.status, ticket.severity, ticket.factoryCardUrl], ['Crash', 'open', 'high', `https://board.example/cards/${ticket.id}`]);
    assert.deepEqual((await ticketCall('/support-tickets')).json.tickets.map((t) => t.title), ['Crash', 'Old']);

    const moved = await ticketCall('/support-tickets/a%2Fb%20c', { method: 'PATCH', body: { status: 'done' } });
    assert.equal(moved.status, 200);
    assert.equal(moved.json.ticket.status, 'done');
    const entry = await lastEntry();
    assert.deepEqual([entry.path, entry.route, entry.params, entry.headers['x-platform-role']], ['/directory/support-tickets/a%2Fb%20c', 'PATCH /support-tickets/:ticketId', { ticketId: 'a/b c' }, 'support']);

    for (const [path, body, status, message] of [
      ['/support-tickets', { title: ' ', repro: 'x' }, 400, 'title and repro are required'],
      ['/support-tickets/nope', { status: 'done' }, 404, 'Ticket not found'],
      ['/support-tickets/a%2Fb%20c', { status: 'closed' }, 400, 'status must be one of open, in_progress, done'],
    ]) {
      const r = await ticketCall(path, { method: path === '/support-tickets' ? 'POST' : 'PATCH', body });
      assert.deepEqual([r.status, r.json.message], [status, message], path);
    }
    await assert.rejects(tenant.directorySeed({ factoryCardUrl: 7 }), /factoryCardUrl is an address/);
  });

  test('the switches: down drops the connection, CORS off answers without CORS headers, preflight included', async () => {
    const origin = 'http://127.0.0.1:1';
    const preflight = () =>
      request(tenant, '/directory/support-tickets', {
        method: 'OPTIONS',
        headers: { origin, 'access-control-request-method': 'PATCH', 'access-control-request-headers': 'content-type,x-community-host,x-platform-role' },
      });
    const open = await preflight();
    assert.equal(open.headers['access-control-allow-origin'], origin);
    assert.ok(open.headers['access-control-allow-headers'].split(', ').includes('x-platform-role'));

    assert.deepEqual(await tenant.directorySwitch({ corsOff: true }), { down: false, corsOff: true });
    const refused = await preflight();
    assert.equal(refused.headers['access-control-allow-origin'], undefined);
    assert.equal((await ticketCall('/support-tickets', { headers: { origin } })).headers['access-control-allow-origin'], undefined);

    await tenant.directorySwitch({ corsOff: false, down: true });
    await assert.rejects(ticketCall('/support-tickets'));
    await assert.rejects(tenant.directorySwitch({ sideways: true }), /unknown directory switch "sideways"/);
    await tenant.reset();
    assert.equal((await ticketCall('/support-tickets')).status, 200);
  });
});
