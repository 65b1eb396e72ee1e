// The presenter and harness stand-ins: their routes and answer variants, the community header,
// the request log, scripted answers, and the event streams with pushes, splits and drops.
import assert from 'node:assert/strict';
import http from 'node:http';
import { describe, test } from 'node:test';
import { request, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t));

const json = (body) => ({ 'content-type': 'application/json', body: JSON.stringify(body) });
const presenter = (path, { method = 'GET', body, host = '127.0.0.1' } = {}) =>
  request(tenant, `/presenter${path}`, {
    method,
    headers: { ...(host ? { 'x-community-host': host } : {}), ...(body !== undefined ? { 'content-type': 'application/json' } : {}) },
    body: body !== undefined ? JSON.stringify(body) : undefined,
  });

/** Reads an event stream until `until(text)` holds; answers the chunks as they came. */
function readStream(url, until) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    const req = http.get(url, (res) => {
      res.setEncoding('utf8');
      res.on('data', (chunk) => {
        chunks.push(chunk);
        if (until(chunks.join(''))) {
          req.destroy();
          resolve({ status: res.statusCode, type: res.headers['content-type'], chunks });
        }
      });
      res.on('end', () => resolve({ status: res.statusCode, chunks, ended: true }));
    });
    req.on('error', (e) => (chunks.length ? resolve({ chunks, error: e.message }) : reject(e)));
  });
}

describe('presenter stand-in', () => {
  test('502 until started; then every route but health and the stream needs the community header', async () => {
    assert.equal((await presenter('/api/bots')).status, 502);
    await tenant.startService({ name: 'presenter' });
    assert.deepEqual((await presenter('/api/health', { host: '' })).json, { app: 'presenter-api' });
    assert.deepEqual((await presenter('/api/bots', { host: '' })).json, { error: 'X-Community-Host required' });
    const bots = await presenter('/api/bots?messages=5');
    assert.equal(bots.status, 200);
    assert.deepEqual(bots.json.bots.map((b) => [b.id, b.name]), [['scout', 'Scout']]);
    assert.equal((await presenter('/api/bots', { method: 'PATCH' })).status, 405);
  });

  test('turns are recorded with their body; bots are made and deleted (404 for an unknown one); agents 404 until served', async () => {
    await tenant.startService({ name: 'presenter' });
    assert.equal((await presenter('/api/bots/scout/messages', { method: 'POST', body: { text: 'hi', knownGrants: ['github'] } })).status, 200);
    const made = await presenter('/api/bots', { method: 'POST', body: { name: 'Nova Star', description: 'Writes' } });
    assert.deepEqual([made.json.bot.id, made.json.bot.name], ['nova-star', 'Nova Star']);
    assert.equal((await presenter('/api/bots/nova-star', { method: 'DELETE' })).status, 204);
    assert.equal((await presenter('/api/bots/nova-star', { method: 'DELETE' })).status, 404);
    assert.equal((await presenter('/api/agents', { method: 'POST', body: { text: 'two bots' } })).status, 404);
    await tenant.presenterSet({ agents: true });
    assert.equal((await presenter('/api/agents', { method: 'POST', body: { text: 'two bots' } })).status, 200);
    const state = await tenant.presenter();
    assert.deepEqual(state.turns.map((t) => [t.botId, t.body, t.communityHost]), [['scout', { text: 'hi', knownGrants: ['github'] }, '127.0.0.1']]);
    const [turn] = await tenant.presenterRequests({ route: 'POST /api/bots/:bot/messages' });
    assert.deepEqual([turn.params, turn.body.text, turn.status], [{ bot: 'scout' }, 'hi', 200]);
  });

  test('joins and connector actions ask for approval; an allowed approval or a known grant lets them through', async () => {
    await tenant.startService({ name: 'presenter' });
    await tenant.presenterSet({ joinNeedsApproval: true });
    const asked = await presenter('/api/bots/scout/computer/join', { method: 'POST', body: { memberPubkey: 'abc' } });
    assert.equal(asked.status, 202);
    const approval = asked.json.approval;
    assert.deepEqual([approval.botId, approval.kind, approval.status], ['scout', 'computer', 'pending']);
    const decided = await presenter(`/api/bots/scout/approvals/${approval.id}/decide`, { method: 'POST', body: { decision: 'allow' } });
    assert.equal(decided.json.approval.status, 'allowed');
    const joined = await presenter('/api/bots/scout/computer/join', { method: 'POST', body: { approvalId: approval.id } });
    assert.equal(joined.status, 200);
    assert.match(joined.json.joinUrl, /^http:\/\/127\.0\.0\.1:\d+\/computer\/desk\/scout\/vnc\.html$/);
    assert.equal(joined.json.handle.class, 'team');
    assert.equal((await presenter('/api/bots/scout/computer/join', { method: 'POST', body: { knownGrant: true } })).status, 200);

    const action = await presenter('/api/bots/scout/connector-actions', { method: 'POST', body: { connectorId: 'github', action: 'write' } });
    assert.equal(action.status, 202);
    assert.deepEqual([action.json.approval.kind, action.json.approval.connectorId], ['connector', 'github']);
    assert.equal((await presenter('/api/bots/scout/connector-actions', { method: 'POST', body: { connectorId: 'github', action: 'write', knownGrant: true } })).status, 200);

    // A 202 without an approval, as a broken presenter answers.
    await tenant.presenterScript({ route: 'POST /api/bots/:bot/computer/join', status: 202, body: {}, times: 1 });
    assert.deepEqual((await presenter('/api/bots/scout/computer/join', { method: 'POST', body: {} })).json, {});
    await assert.rejects(tenant.presenterScript({ route: 'POST /api/nothing', status: 500 }), /unknown route/);

    await tenant.presenterSet({ turnNeedsApproval: { kind: 'connector', connectorId: 'gmail', times: 1 } });
    const turn = await presenter('/api/bots/scout/messages', { method: 'POST', body: { text: 'mail it' } });
    assert.deepEqual([turn.json.needsApproval, turn.json.approval.connectorId], [true, 'gmail']);
    assert.deepEqual((await presenter('/api/bots/scout/messages', { method: 'POST', body: { text: 'again' } })).json, { ok: true });
  });

  test('a held script keeps its requests unanswered until released, then the usual answer follows; a reset releases too', async () => {
    await tenant.startService({ name: 'presenter' });
    const { id } = await tenant.presenterScript({ route: 'POST /api/bots/:bot/messages', hold: true, times: 1 });
    let answered = false;
    const turn = presenter('/api/bots/scout/messages', { method: 'POST', body: { text: 'slow one' } }).then((reply) => ((answered = true), reply));
    const [held] = await tenant.presenterRequests({ route: 'POST /api/bots/:bot/messages', count: 1, timeoutMs: 5000 });
    assert.equal(held.status, null);
    // The script is used up but still holds the request it took; the next one passes.
    assert.deepEqual((await presenter('/api/bots/scout/messages', { method: 'POST', body: { text: 'quick one' } })).json, { ok: true });
    assert.equal(answered, false);
    assert.deepEqual(await tenant.presenterRelease({ id }), { released: 1 });
    assert.deepEqual((await turn).json, { ok: true });
    assert.deepEqual((await tenant.presenter()).turns.map((t) => t.body.text), ['quick one', 'slow one']);
    await assert.rejects(tenant.presenterScript({ route: 'POST /api/bots/:bot/messages', hold: 'yes' }), /hold must be true or false/);

    await tenant.presenterScript({ route: 'POST /api/bots/:bot/messages', status: 503, hold: true });
    const refused = presenter('/api/bots/scout/messages', { method: 'POST', body: { text: 'never' } });
    await tenant.presenterRequests({ route: 'POST /api/bots/:bot/messages', count: 3, timeoutMs: 5000 });
    await tenant.reset();
    assert.equal((await refused).status, 503);
  });

  test('the stream: hello first, pushes of every kind split anywhere, the open count, drops', async () => {
    await tenant.startService({ name: 'presenter' });
    const url = `${tenant.origin}/presenter/api/events`;
    const event = { kind: 'bot', bot: { id: 'scout', name: 'Scout Renamed' } };
    const reading = readStream(url, (t) => t.includes('Renamed') && t.endsWith('\n\n') && t.includes('"step"'));
    await tenant.presenterStreams({ open: 1, timeoutMs: 30000 });
    const pushed = await tenant.presenterPush({ events: [event, { kind: 'step', threadId: 'scout', step: { id: 's1', name: 'Look' } }], split: [20, 21] });
    assert.deepEqual(pushed, { streams: 1, writes: 3 });
    const read = await reading;
    assert.equal(read.type, 'text/event-stream');
    assert.match(read.chunks[0], /^data: \{"kind":"hello"/);
    assert.ok(read.chunks.length >= 3, `the pushes came in pieces: ${JSON.stringify(read.chunks)}`);
    assert.equal((await tenant.presenter()).bots[0].name, 'Scout Renamed');
    assert.deepEqual(await tenant.presenterStreams({ open: 0, timeoutMs: 30000 }), { open: 0, opened: 1, closed: 1 });

    const dropped = readStream(url, () => false);
    await tenant.presenterStreams({ open: 1, timeoutMs: 30000 });
    assert.deepEqual(await tenant.presenterDrop(), { dropped: 1 });
    assert.equal((await dropped).ended, true);
  });
});

describe('harness stand-in', () => {
  const harness = (path, options) => request(tenant, `/computer${path}`, options);

  test('health variants, a session token when set, bots, turns and the local computer', async () => {
    await tenant.startService({ name: 'harness' });
    assert.deepEqual((await harness('/api/health')).json, { app: 'zarnobot' });
    await tenant.harnessSet({ health: 'stub' });
    assert.equal((await harness('/api/health')).json.sidecar, 'platform-harness-sidecar');
    await tenant.harnessSet({ health: 403 });
    assert.equal((await harness('/api/health')).status, 403);
    await tenant.harnessSet({ health: null, sessionToken: 'tok' });
    assert.equal((await harness('/api/health')).status, 401);
    assert.equal((await harness('/api/health?session_token=tok')).status, 200);
    await tenant.harnessSet({ sessionToken: null });

    assert.deepEqual((await harness('/api/bots?messages=12')).json.bots.map((b) => b.name), ['Ostra']);
    assert.equal((await harness('/api/bots/ostra/messages', { method: 'POST', ...json({ text: 'hi', role: 'builder' }) })).status, 200);
    assert.equal((await harness('/api/bots/nobody/messages', { method: 'POST', ...json({ text: 'hi' }) })).status, 404);
    assert.deepEqual((await tenant.harness()).turns.map((t) => t.body), [{ text: 'hi', role: 'builder' }]);
    assert.deepEqual((await harness('/api/local-computer')).json, { connected: true, state: 'ready', platform: 'linux' });
    await tenant.harnessSet({ localComputer: 'container', screenshot: 'svg' });
    assert.deepEqual((await harness('/api/local-computer')).json, { container: 'running' });
    assert.equal((await harness('/api/bots/ostra/computer/screenshot', { method: 'POST' })).json.mime, 'image/svg+xml');
  });

  test('a hanging health is never answered; reset lets it go', async () => {
    await tenant.startService({ name: 'harness' });
    await tenant.harnessSet({ health: 'hang' });
    const controller = new AbortController();
    const pending = fetch(`${tenant.origin}/computer/api/health`, { signal: controller.signal });
    await tenant.requests({ path: '/computer/api/health', count: 1 });
    const raced = await Promise.race([pending.then(() => 'answered'), new Promise((r) => setTimeout(() => r('hanging'), 300))]);
    assert.equal(raced, 'hanging');
    assert.equal((await tenant.harness()).hanging, 1);
    controller.abort();
    await assert.rejects(pending);
  });

  test('the local desk harness answers at the root of its own port, with its own state', async () => {
    const { url } = await tenant.startLocalHarness();
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.notEqual(new URL(url).port, String(tenant.port));
    const health = await fetch(`${url}/api/health`).then((r) => r.json());
    assert.deepEqual(health, { app: 'zarnobot', computerConnected: true });
    await tenant.harnessSet({ local: true, screenshot: 'jpeg' });
    const shot = await fetch(`${url}/api/bots/ostra/computer/screenshot`, { method: 'POST' }).then((r) => r.json());
    assert.equal(shot.format, 'jpeg');
    assert.equal((await tenant.harness()).settings.screenshot, 'png');
    const reading = readStream(`${url}/api/events`, (t) => t.includes('"computer"'));
    await tenant.harnessStreams({ local: true, open: 1, timeoutMs: 30000 });
    await tenant.harnessPush({ local: true, event: { kind: 'computer', state: 'ready' } });
    assert.match((await reading).chunks.join(''), /"state":"ready"/);
    assert.equal((await tenant.harnessRequests({ local: true, route: 'GET /api/health' })).length, 1);
  });
});
