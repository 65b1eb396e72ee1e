// Each fault a test can arm, as a client on the socket sees it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { key, loggedIn, rawClient, signAs, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t));

// Settles with 'pending' when `p` has not settled within `ms`.
const within = (p, ms) => Promise.race([p.then((v) => ['done', v], (e) => ['failed', e.message]), sleep(ms).then(() => ['pending'])]);

describe('faults', () => {
  test('the next upgrade refused, or held until released', async () => {
    await tenant.refuseUpgrade({ status: 429 });
    await assert.rejects((await rawClient(tenant, { expectOpen: false })).opened, /upgrade refused: 429/);
    await (await rawClient(tenant)).close(); // only the next one

    await tenant.holdUpgrade();
    const held = await rawClient(tenant, { expectOpen: false });
    await tenant.heldUpgrades({ count: 1 });
    assert.deepEqual(await within(held.opened, 200), ['pending']);
    await tenant.releaseUpgrades();
    await held.opened;
    assert.equal((await held.login('alice'))[2], true);
  });

  test('the challenge delayed, withheld, or repeated (only the newest counts)', async () => {
    await tenant.challengeFault({ action: 'delay', ms: 300 });
    const started = Date.now();
    const late = await rawClient(tenant);
    await late.type('AUTH', 2000);
    assert.ok(Date.now() - started >= 290);

    await tenant.challengeFault({ action: 'withhold' });
    const none = await rawClient(tenant);
    const waiting = none.type('AUTH', 5000);
    assert.deepEqual(await within(waiting, 300), ['pending']);
    const [conn] = (await tenant.connections({ open: true })).slice(-1);
    const [sent] = await tenant.sendChallenge({ conn: conn.id });
    assert.equal((await waiting)[1], sent.challenge, 'a challenge on demand');

    await tenant.challengeFault({ action: 'repeat', ms: 50 });
    const twice = await rawClient(tenant);
    const [, first] = await twice.type('AUTH');
    const [, second] = await twice.type('AUTH');
    assert.notEqual(first, second);
    const stale = signAs('alice', { kind: 22242, tags: [['relay', tenant.url], ['challenge', first]] });
    twice.send(['AUTH', stale]);
    assert.match((await twice.type('OK'))[3], /^invalid: the challenge/);
    const fresh = signAs('alice', { kind: 22242, tags: [['relay', tenant.url], ['challenge', second]], created_at: stale.created_at - 1 });
    twice.send(['AUTH', fresh]);
    assert.deepEqual((await twice.type('OK')).slice(2), [true, '']);
  });

  test('the login’s OK refused or withheld; the next OK of a kind refused or withheld', async () => {
    await tenant.okFault({ target: 'auth', action: 'refuse', message: 'blocked: not today' });
    const refused = await rawClient(tenant);
    assert.deepEqual((await refused.login('alice')).slice(2), [false, 'blocked: not today']);
    assert.equal((await tenant.connections({ open: true }))[0].pubkey, null);

    await tenant.okFault({ target: 'auth', action: 'withhold' });
    const silent = await rawClient(tenant);
    assert.deepEqual(await within(silent.login('alice'), 300), ['pending']);

    const c = await loggedIn(tenant, 'alice');
    await tenant.okFault({ target: 'event', kind: 1, action: 'refuse' });
    await tenant.okFault({ target: 'event', kind: 7, action: 'withhold', process: true });
    const note = signAs('alice', { kind: 1, content: 'one' });
    assert.deepEqual((await c.publish(note)).slice(2), [false, 'blocked: refused by the test']);
    assert.equal((await tenant.events({ filter: { ids: [note.id] } })).length, 0, 'a refused event is not stored');
    assert.equal((await c.publish(signAs('alice', { kind: 1, content: 'two' })))[2], true, 'only the next one');
    const reaction = signAs('alice', { kind: 7, content: '+' });
    assert.deepEqual(await within(c.publish(reaction), 300), ['pending']);
    assert.equal((await tenant.events({ filter: { ids: [reaction.id] } })).length, 1, 'processed, only its OK withheld');

    await tenant.okFault({ target: 'event', kind: 1, action: 'delay', ms: 400 });
    const late = signAs('alice', { kind: 1, content: 'late' });
    const answer = c.publish(late);
    assert.equal((await tenant.events({ filter: { ids: [late.id] }, count: 1, timeoutMs: 300 })).length, 1, 'stored before its OK');
    assert.deepEqual(await within(answer, 100), ['pending']);
    assert.deepEqual((await answer).slice(2), [true, ''], 'the OK it earned, late');
    await assert.rejects(tenant.okFault({ target: 'auth', action: 'delay', ms: -1 }), /ms must be/);
  });

  test('end of stored events held by subscription prefix until released', async () => {
    await tenant.holdEose({ prefix: 'platform-messages:' });
    const c = await loggedIn(tenant, 'alice');
    const held = c.req('platform-messages:g', { kinds: [9] });
    assert.deepEqual((await c.req('platform-channels', { kinds: [39000] })).end, ['EOSE', 'platform-channels']);
    assert.deepEqual(await within(held, 200), ['pending']);
    assert.deepEqual(await tenant.releaseEose({ prefix: 'platform-messages:' }), { released: 1 });
    assert.deepEqual((await held).end, ['EOSE', 'platform-messages:g']);
  });

  test('CLOSED, NOTICE and raw frames on demand; sockets dropped by close or reset', async () => {
    const c = await loggedIn(tenant, 'alice');
    const [conn] = await tenant.connections({ pubkey: key('alice'), open: true });
    await tenant.sendClosed({ conn: conn.id, sub: 'platform-channels', message: 'error: shutting down' });
    assert.deepEqual(await c.type('CLOSED'), ['CLOSED', 'platform-channels', 'error: shutting down']);
    await tenant.sendNotice({ message: 'hello' });
    assert.deepEqual(await c.type('NOTICE'), ['NOTICE', 'hello']);
    const tampered = { ...signAs('bob', { kind: 9, content: 'real', tags: [['h', 'g']] }), content: 'tampered' };
    await tenant.sendRaw({ conn: conn.id, text: JSON.stringify(['EVENT', 'platform-messages:g', tampered]) });
    assert.equal((await c.type('EVENT'))[2].content, 'tampered');
    await tenant.sendRaw({ text: '["EVENT", "s", {' });
    await c.next((f) => f === '["EVENT", "s", {');
    const binary = new Promise((resolve) => c.ws.once('message', (data, isBinary) => resolve([data.toString(), isBinary])));
    await tenant.sendBinary({ conn: conn.id, text: 'not text' });
    assert.deepEqual(await binary, ['not text', true]);

    const frames = await tenant.frames({ conn: conn.id, dir: 'out', type: 'NOTICE' });
    assert.deepEqual(frames.map((f) => [f.text, f.pubkey]), [['["NOTICE","hello"]', key('alice')]]);

    await tenant.drop({ conn: conn.id, how: 'close', code: 4000, reason: 'bye' });
    assert.equal(await c.closed, 4000);
    const other = await loggedIn(tenant, 'bob');
    await tenant.drop({ how: 'reset' });
    assert.equal(await other.closed, 1006);
  });

  test('reset empties the state and keeps port and key', async () => {
    const c = await loggedIn(tenant, 'alice');
    await tenant.makeGroup({ id: 'g', owner: 'alice' });
    await tenant.script({ path: '/_liveness', status: 500 });
    await tenant.holdEose({ prefix: 'x' });
    const before = await tenant.info();
    await tenant.reset();
    assert.deepEqual(await tenant.info(), before);
    assert.deepEqual([await tenant.groups(), await tenant.events({}), await tenant.scripts(), (await tenant.faults()).eoseHolds], [[], [], [], []]);
    assert.deepEqual((await c.req('after', { kinds: [39000] })).events, [], 'an open socket stays logged in and sees an empty store');
  });
});
