// The control API over HTTP and the command-line host; bulk seeding and the live flood; remote
// mode with TLS from the test authority.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { after, before, describe, test } from 'node:test';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { connectTenantHost, fixtures, startTenantHost, TENANT_CALLS } from '../index.mjs';
import { sign } from '../lib/keys.mjs';
import { TENANT_OPS } from '../lib/ops.mjs';
import { key, loggedIn, rawClient, request, signAs } from './helpers.mjs';

let host;
before(async () => {
  host = await startTenantHost();
});
after(() => host.close());

describe('control API', () => {
  test('the client knows every call the host serves', () => {
    assert.deepEqual([...TENANT_CALLS].sort(), Object.keys(TENANT_OPS).sort());
  });

  test('over HTTP: the same calls, and clear errors for bad ones', async () => {
    const remote = connectTenantHost(host.url);
    const t = await remote.createTenant();
    const { event, ok } = await t.publish({ as: 'alice', kind: 1, content: 'via http' });
    assert.equal(ok, true);
    assert.deepEqual((await t.events({ filter: { authors: [key('alice')] } })).map((e) => e.id), [event.id]);
    const same = await remote.tenant(t.id);
    assert.equal(same.url, t.url);
    assert.ok((await remote.tenants()).some((x) => x.id === t.id));
    assert.equal((await remote.fixtures()).bob.publicKey, key('bob'));

    await assert.rejects(t.call('nope'), /unknown control call "nope"/);
    await assert.rejects(t.publish({ as: 'nobody', kind: 1 }), /unknown identity "nobody"/);
    await assert.rejects(t.okFault({ target: 'auth', action: 'explode' }), /action must be one of/);
    await assert.rejects(t.setRules({ noSuchRule: true }), /unknown rule "noSuchRule"/);
    await assert.rejects(remote.createTenant({ host: 'example.com' }), /not tavrin.test/);
    const raw = await fetch(`${host.url}/rpc`, { method: 'POST', body: 'not json' });
    assert.deepEqual([raw.status, await raw.json()], [400, { error: 'the control call is not JSON' }]);
    await t.close();
    await assert.rejects(remote.tenant(t.id), /unknown tenant/);
  });

  test('server-side waits answer when enough entries are there, or fail naming what was missing', async () => {
    const t = await host.createTenant();
    const waiting = t.frames({ dir: 'in', type: 'REQ', count: 2, timeoutMs: 30000 });
    const c = await loggedIn(t, 'alice');
    await c.req('a', { kinds: [1] });
    await c.req('b', { kinds: [1] });
    assert.deepEqual((await waiting).map((f) => f.sub), ['a', 'b']);
    await assert.rejects(t.events({ filter: { kinds: [1] }, count: 1, timeoutMs: 100 }), /timed out after 100 ms waiting for 1 stored events \(0 so far\)/);
    await t.close();
  });

  test('main.mjs prints a ready line, serves a tenant on --port and ends when its input closes', async () => {
    const main = fileURLToPath(new URL('../main.mjs', import.meta.url));
    const child = spawn(process.execPath, [main, '--port', '0'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const [line] = await once(readline.createInterface({ input: child.stdout }), 'line');
    const ready = JSON.parse(line);
    assert.equal(ready.ready, true);
    const t = await connectTenantHost(ready.control).tenant(ready.tenant.id);
    assert.equal((await request(t, '/_liveness')).status, 200);
    child.stdin.end();
    const [code] = await once(child, 'exit');
    assert.equal(code, 0);

    const bad = spawn(process.execPath, [main, '--port', 'x'], { stdio: ['pipe', 'ignore', 'pipe'] });
    let err = '';
    bad.stderr.on('data', (d) => (err += d));
    assert.equal((await once(bad, 'exit'))[0], 2);
    assert.match(err, /--port needs a port number/);
  });
});

describe('seeding and flood', () => {
  test('bulk seeding stores pre-signed events and reports the ones it refused', async () => {
    const t = await host.createTenant();
    // Signed with the WebAssembly backend: ten thousand plain JavaScript signatures take long.
    const events = Array.from({ length: 10_000 }, (_, i) =>
      sign({ kind: 9, content: `m${i}`, tags: [['h', 'g']], created_at: 1_700_000_000 + i }, fixtures[i % 2 ? 'alice' : 'bob'].secretKey));
    const forged = { ...events[0], content: 'forged' };
    const result = await t.seed({ events: [...events, forged, events[1], { kind: 1 }] });
    assert.equal(result.stored, 10_000);
    assert.equal(result.duplicates, 1);
    assert.deepEqual(result.refused.map((r) => r.index), [10_000, 10_002]);
    assert.match(result.refused[0].reason, /bad id or signature/);
    const c = await loggedIn(t, 'carol');
    const { events: page } = await c.req('platform-messages:g', { kinds: [9], '#h': ['g'], limit: 200 });
    assert.deepEqual([page.length, page[0].content, page[199].content], [200, 'm9999', 'm9800']);
    await t.close();
  });

  test('a live flood reaches every open subscription it matches', async () => {
    const t = await host.createTenant();
    const readers = await Promise.all(['alice', 'bob', 'carol'].map((n) => loggedIn(t, n)));
    for (const r of readers) await r.req('live', { kinds: [9], '#h': ['g'], limit: 0 });
    const other = await loggedIn(t, 'dave');
    await other.req('live', { kinds: [9], '#h': ['elsewhere'] });
    const events = Array.from({ length: 500 }, (_, i) => sign({ kind: 9, content: `f${i}`, tags: [['h', 'g']] }, fixtures.alice.secretKey));
    const result = await t.flood({ events });
    assert.deepEqual([result.sent, result.frames], [500, 1500]);
    for (const r of readers) {
      await r.next((f) => f[0] === 'EVENT' && f[2].content === 'f499');
      assert.deepEqual(r.frames.filter((f) => f[0] === 'EVENT').map((f) => f[2].content), events.map((e) => e.content));
    }
    assert.equal(other.frames.filter((f) => f[0] === 'EVENT').length, 0);
    assert.equal((await t.events({})).length, 0, 'a flood is not stored unless asked');
    await t.close();
  });
});

describe('scripted agent reply', () => {
  test('tokens at the interval, then the final message (another text); bad plans are refused before anything is sent', async () => {
    const t = await host.createTenant();
    await t.makeGroup({ id: 'g', name: 'g', owner: 'alice', visibility: 'open' });
    const reader = await loggedIn(t, 'alice');
    await reader.req('live', { kinds: [9, 20009], '#h': ['g'], limit: 0 });
    const result = await t.agentReply({ group: 'g', tokens: ['Hel', 'lo'], intervalMs: 40, final: 'Hello there.', author: 'Ostra', wait: true });
    assert.deepEqual([result.cancelled, result.tokens.map((x) => x.ok), result.final.ok], [false, [true, true], true]);
    await reader.next((f) => f[0] === 'EVENT' && f[2].kind === 9);
    const events = reader.frames.filter((f) => f[0] === 'EVENT').map((f) => f[2]);
    assert.deepEqual(events.map((e) => [e.kind, e.content, e.pubkey]), [
      [20009, 'Hel', key('localAgent')],
      [20009, 'lo', key('localAgent')],
      [9, 'Hello there.', key('localAgent')],
    ]);
    assert.deepEqual(events[0].tags, [['h', 'g'], ['author', 'Ostra']]);
    assert.deepEqual((await t.events({ filter: { '#h': ['g'], kinds: [9, 20009] } })).map((e) => e.kind), [9], 'tokens are not stored');

    await assert.rejects(t.agentReply({ group: 'g', tokens: [] }), /non-empty list of non-empty tokens/);
    await assert.rejects(t.agentReply({ tokens: ['x'] }), /needs the group id/);
    await assert.rejects(t.agentReply({ group: 'g', tokens: ['x'], intervalMs: -1 }), /intervalMs must be/);

    // A reset stops a reply under way: no final message comes.
    const started = await t.agentReply({ group: 'g', tokens: ['a', 'b', 'c'], intervalMs: 200 });
    assert.deepEqual(started, { started: true, tokens: 3, final: 'abc' });
    await t.reset();
    await new Promise((r) => setTimeout(r, 700));
    assert.deepEqual(await t.events({ filter: { kinds: [9] } }), []);
    await t.close();
  });
});

describe('remote mode', () => {
  test('a test domain host (or, when asked, another name) serves wss and https with a certificate of the test authority', async () => {
    const t = await host.createTenant({ host: 'acme.tavrin.test' });
    assert.deepEqual([t.url, t.origin, t.remote], ['wss://acme.tavrin.test', 'https://acme.tavrin.test', true]);
    assert.match(t.spki, /^[A-Za-z0-9+/]{43}=$/);
    const c = await rawClient(t);
    assert.deepEqual((await c.login('alice')).slice(2), [true, '']);
    const plain = await rawClient(t);
    const ok = await plain.login('bob', { relay: `ws://acme.tavrin.test` });
    assert.match(ok[3], /does not name wss:\/\/acme.tavrin.test/);

    const live = await request(t, '/_liveness');
    assert.equal(live.status, 200);
    const info = await request(t, '/');
    assert.equal(info.json.pubkey, t.relayPubkey);
    await assert.rejects(fetch(`https://127.0.0.1:${t.port}/_liveness`), 'not trusted without the test authority');

    const second = await host.createTenant({ host: 'tavrin.test' });
    assert.equal(second.spki, t.spki, 'one key for every test host');
    assert.ok((await request(second, '/_liveness')).status === 200);
    // A deployment's own host, for a program whose test network routes that name here.
    const elsewhere = await host.createTenant({ host: 'downloads.example.com', anyDomain: true });
    assert.equal((await request(elsewhere, '/_liveness')).status, 200);
    await assert.rejects(host.createTenant({ host: 'downloads..example.com', anyDomain: true }), /not a lower-case domain name/);
    await Promise.all([t.close(), second.close(), elsewhere.close()]);
  });
});
