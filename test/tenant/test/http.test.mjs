// HTTP on the relay's origin: media with its authorisations, liveness and service health, the
// CORS preflight, scripted answers, the request log, and unknown paths.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, test } from 'node:test';
import { key, now, request, signAs, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t), { dropSockets: false });

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The page's authorisation: kind 24242, tags t, x, expiration, server; "Nostr " + base64 of the JSON.
function authorization({ verb = 'upload', x, server = tenant.host, expiration = now() + 600, who = 'alice', content = 'Upload file', mutate = (e) => e }) {
  const event = mutate(signAs(who, { kind: 24242, content, tags: [['t', verb], ['x', x], ['expiration', String(expiration)], ['server', server]] }));
  return `Nostr ${Buffer.from(JSON.stringify(event)).toString('base64')}`;
}

const upload = (bytes, headers) =>
  request(tenant, '/upload', { method: 'PUT', headers: { 'content-type': 'image/png', ...headers }, body: bytes });

describe('media', () => {
  const png = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3, 4]);
  const hash = sha256(png);

  test('an upload answers its descriptor; the blob comes back with a get authorisation', async () => {
    const up = await upload(png, { authorization: authorization({ x: hash }), 'x-sha-256': hash, 'content-disposition': 'attachment; filename="a.png"' });
    assert.equal(up.status, 200, up.text);
    assert.deepEqual({ ...up.json, uploaded: undefined }, { url: `${tenant.origin}/media/${hash}.png`, sha256: hash, size: png.length, type: 'image/png', uploaded: undefined });
    const [blob] = await tenant.uploads();
    assert.deepEqual([blob.sha256, blob.uploader, blob.filename], [hash, key('alice'), 'a.png']);

    const path = new URL(up.json.url).pathname;
    const got = await request(tenant, path, { headers: { authorization: authorization({ verb: 'get', x: hash, content: 'Get media' }) } });
    assert.equal(got.status, 200);
    assert.equal(got.headers['content-type'], 'image/png');
    assert.equal(got.body.compare(png), 0);
  });

  test('authorisation faults', async () => {
    const good = { x: hash };
    const cases = [
      { name: 'no Authorization', headers: { 'x-sha-256': hash }, want: [401, /missing Authorization/] },
      { name: 'not the Nostr scheme', headers: { authorization: 'Bearer x', 'x-sha-256': hash }, want: [401, /not "Nostr/] },
      { name: 'no X-SHA-256', auth: good, headers: {}, want: [401, /missing X-SHA-256/] },
      { name: 'X-SHA-256 of other bytes', auth: good, headers: { 'x-sha-256': sha256('other') }, want: [401, /is not the body's SHA-256/] },
      { name: '"x" of other bytes', auth: { x: sha256('other') }, want: [401, /"x" does not name/] },
      { name: 'verb get', auth: { ...good, verb: 'get' }, want: [401, /"t" is not "upload"/] },
      { name: 'expired', auth: { ...good, expiration: now() - 1 }, want: [401, /expired/] },
      { name: 'another server', auth: { ...good, server: 'localhost:1' }, want: [401, /"server" "localhost:1" is not/] },
      { name: 'server without the port', auth: { ...good, server: '127.0.0.1' }, want: [401, /"server"/] },
      { name: 'bad signature', auth: { ...good, mutate: (e) => ({ ...e, sig: '0'.repeat(128) }) }, want: [401, /bad signature/] },
      { name: 'not kind 24242', auth: { ...good, mutate: (e) => signAs('alice', { ...e, kind: 24243 }) }, want: [401, /not kind 24242/] },
    ];
    for (const c of cases) {
      const headers = { 'x-sha-256': hash, ...(c.auth ? { authorization: authorization(c.auth) } : {}), ...c.headers };
      if (c.headers && !('x-sha-256' in c.headers)) delete headers['x-sha-256'];
      const r = await upload(png, headers);
      assert.equal(r.status, c.want[0], c.name);
      assert.match(r.json.error, c.want[1], c.name);
      assert.equal(r.headers['x-reason'], r.json.error, c.name);
    }
    assert.deepEqual(await tenant.uploads(), [], 'nothing was stored');

    await upload(png, { authorization: authorization(good), 'x-sha-256': hash });
    const path = `/media/${hash}.png`;
    for (const [name, headers, status] of [
      ['get without authorisation', {}, 401],
      ['get with an upload authorisation', { authorization: authorization(good) }, 401],
      ['get of another blob', { authorization: authorization({ verb: 'get', x: sha256('x') }) }, 401],
    ]) {
      assert.equal((await request(tenant, path, { headers })).status, status, name);
    }
    const unknown = sha256('never uploaded');
    assert.equal((await request(tenant, `/media/${unknown}.png`, { headers: { authorization: authorization({ verb: 'get', x: unknown }) } })).status, 404);
  });

  test('a body over 25 MiB gets 413; exactly 25 MiB is taken', async () => {
    const max = 25 * 1024 * 1024;
    const over = Buffer.alloc(max + 1, 1);
    const big = await upload(over, { authorization: authorization({ x: sha256(over) }), 'x-sha-256': sha256(over) });
    assert.equal(big.status, 413);
    const exact = over.subarray(0, max);
    const ok = await upload(exact, { authorization: authorization({ x: sha256(exact) }), 'x-sha-256': sha256(exact) });
    assert.equal(ok.status, 200, ok.text);
  });
});

describe('routes', () => {
  test('liveness, service health stopped until started, unknown paths', async () => {
    assert.equal((await request(tenant, '/_liveness')).status, 200);
    const health = ['/presenter/api/health', '/computer/api/health', '/brain/health'];
    for (const path of health) {
      const r = await request(tenant, path);
      assert.equal(r.status, 502, path);
      assert.match(r.json.error, /is not running/);
    }
    await tenant.startService({ name: 'presenter' });
    await tenant.startService({ name: 'harness', health: { app: 'zarnobot', sidecar: 'platform-harness-sidecar' } });
    await tenant.startService({ name: 'brain' });
    assert.deepEqual((await request(tenant, health[0])).json, { app: 'presenter-api' });
    assert.deepEqual((await request(tenant, health[1])).json, { app: 'zarnobot', sidecar: 'platform-harness-sidecar' });
    assert.deepEqual((await request(tenant, health[2])).json, { memory: { enabled: true, ok: true } });
    const query = await request(tenant, '/brain/query', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"query":"when?"}' });
    assert.equal(query.status, 200);
    assert.equal(query.json.citations.length, 2);
    await tenant.startService({ name: 'brain', health: { memory: { enabled: true, ok: false } } });
    assert.deepEqual((await request(tenant, health[2])).json, { memory: { enabled: true, ok: false } });
    await tenant.stopService({ name: 'brain' });
    assert.equal((await request(tenant, health[2])).status, 502);

    const missing = await request(tenant, '/directory/members?x=1');
    assert.equal(missing.status, 404);
    assert.deepEqual(missing.json, { error: 'not found: /directory/members', path: '/directory/members' });
    await assert.rejects(tenant.startService({ name: 'nope' }), /unknown service "nope"/);
  });

  test('the preflight allows the headers the page sends; every answer carries the origin', async () => {
    const origin = 'http://127.0.0.1:1';
    const pre = await request(tenant, '/upload', {
      method: 'OPTIONS',
      headers: { origin, 'access-control-request-method': 'PUT', 'access-control-request-headers': 'authorization,x-sha-256,content-type,content-disposition' },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers['access-control-allow-origin'], origin);
    const allowed = pre.headers['access-control-allow-headers'].split(', ');
    for (const h of ['authorization', 'x-sha-256', 'content-type', 'content-disposition', 'x-community-host', 'x-platform-pubkey']) assert.ok(allowed.includes(h), h);
    assert.match(pre.headers['access-control-allow-methods'], /\bPUT\b/);
    assert.equal((await request(tenant, '/nope', { headers: { origin } })).headers['access-control-allow-origin'], origin);
  });

  test('scripted answers: status, body, delay, times; and the request log', async () => {
    await tenant.script({ path: '/_liveness', status: 503, body: { error: 'down' }, times: 1 });
    await tenant.script({ method: 'POST', path: '/directory/*', status: 201, body: 'made', headers: { 'x-test': 'yes' } });
    await tenant.script({ path: '/slow', delay: 300 }); // only a delay: the usual answer follows
    const first = await request(tenant, '/_liveness');
    assert.deepEqual([first.status, first.json], [503, { error: 'down' }]);
    assert.equal((await request(tenant, '/_liveness')).status, 200, 'times: 1 answers once');
    const made = await request(tenant, '/directory/a/b', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"a":1}' });
    assert.deepEqual([made.status, made.text, made.headers['x-test']], [201, 'made', 'yes']);
    assert.equal((await request(tenant, '/directory/a')).status, 404, 'the script is for POST only');
    const started = Date.now();
    assert.equal((await request(tenant, '/slow')).status, 404);
    assert.ok(Date.now() - started >= 290);

    const [post] = await tenant.requests({ method: 'POST', pathPrefix: '/directory/' });
    assert.deepEqual([post.path, post.body, post.headers['content-type'], post.status], ['/directory/a/b', '{"a":1}', 'application/json', 201]);
    await assert.rejects(tenant.script({ path: 'no-slash', status: 200 }), /path beginning/);
    await assert.rejects(tenant.script({ path: '/x', status: 99 }), /status/);
  });

  test('the relay information document', async () => {
    await tenant.setInfo({ pairing_relay_url: 'wss://pair.example' });
    const r = await request(tenant, '/', { headers: { accept: 'application/nostr+json' } });
    assert.equal(r.headers['content-type'], 'application/nostr+json');
    assert.equal(r.headers['access-control-allow-origin'], '*');
    assert.equal(r.json.pairing_relay_url, 'wss://pair.example');
    assert.ok(r.json.supported_nips.includes(42));
    assert.equal(r.json.limitation.auth_required, true);

    // The pairing's two fields: a field given replaces the built-in one, null takes it away again.
    await tenant.setInfo({ pairing_relay_url: 'ws://127.0.0.2:7000', supported_nips: [1, 11, 43] });
    const paired = await request(tenant, '/', { headers: { accept: 'application/nostr+json', origin: 'http://127.0.0.1:9' } });
    assert.equal(paired.headers['access-control-allow-origin'], 'http://127.0.0.1:9', 'a page of another origin may read it');
    assert.deepEqual([paired.json.pairing_relay_url, paired.json.supported_nips], ['ws://127.0.0.2:7000', [1, 11, 43]]);
    await tenant.setInfo({ pairing_relay_url: null, supported_nips: null });
    const plain = await request(tenant, '/', { headers: { accept: 'application/nostr+json' } });
    assert.deepEqual([plain.json.pairing_relay_url, plain.json.supported_nips], [undefined, [1, 9, 11, 29, 42]]);
  });
});
