// Two communities on hosts of the test domain, played by remote-mode test tenants on loopback
// ports: tavrin-headless reaches them under their own names through its test network (host
// routes, the test authority, the test domain as its built-in tenant host), and the shipped
// program has none of that.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { HEADLESS, startHeadless } from './headless.mjs';
import { startTenantHost } from '../tenant/index.mjs';
import { parseLink } from '../peers/pairing-golden.mjs';

const deployment = JSON.parse(readFileSync(new URL('../../config/deployment.json', import.meta.url), 'utf8'));

let host;
let a;
let b;
let root;
before(async () => {
  host = await startTenantHost({ control: false });
  a = await host.createTenant({ host: 'team-a.tavrin.test' });
  b = await host.createTenant({ host: 'team-b.tavrin.test' });
  root = mkdtempSync(join(tmpdir(), 'tavrin-communities-'));
});
after(async () => {
  await host.close();
  rmSync(root, { recursive: true, force: true });
});

const routes = () => ['--test-host', `${a.host}=${a.port}`, '--test-host', `${b.host}=${b.port}`];
const trust = () => ['--ca-file', a.caFile, '--ws-ca-file', a.caFile];

function start(t, args) {
  const h = startHeadless({
    dataDir: mkdtempSync(join(root, 'data-')),
    args: ['--identity-key-store', 'key-file', '--identity-key-file', join(mkdtempSync(join(root, 'key-')), 'k'),
      '--pairing-auth-challenge-ms', '300', ...args],
  });
  t.after(async () => assert.equal(await h.close(), 0));
  return h;
}

const frames = (h) => h.events.filter((e) => e.event === 'kavel-ws-message').map((e) => JSON.parse(e.payload.data));
const frame = (h, pred) => h.waitFor(() => frames(h).find(pred));

test("A's membership over native HTTP (and a stream) and a login to B's relay over the chat socket, each under its own host", async (t) => {
  const h = start(t, ['--test-tenant-host', 'tavrin.test', ...routes(), ...trust()]);
  const { public_key: me } = await h.invoke('identity_get_or_create');
  await a.directorySeed({ members: [{ pubkey: me, email: 'desk@example.org', displayName: 'Desk', appRole: 'member', appStatus: 'active' }] });

  const answer = await h.invoke('host_http_request', {
    request: { method: 'GET', url: 'https://team-a.tavrin.test/directory/members/me', headers: { 'X-Platform-Pubkey': me } },
  });
  assert.equal(answer.status, 200, answer.body);
  assert.equal(JSON.parse(answer.body).member.pubkey, me);
  const [asked] = await a.requests({ path: '/directory/members/me', count: 1 });
  assert.equal(asked.headers.host, 'team-a.tavrin.test', 'the Host header names the community, not the port');

  // An event stream takes the same route (the stand-in has no stream there: its 404 comes back).
  await h.invoke('host_http_sse_start', { url: 'https://team-a.tavrin.test/events/none', streamId: 'a1' });
  const end = await h.waitFor((evs) => evs.find((e) => e.event === 'host-sse-chunk' && e.payload.done));
  assert.equal(end.payload.error, 'SSE unavailable (404 Not Found)');
  const [streamed] = await a.requests({ path: '/events/none', count: 1 });
  assert.equal(streamed.headers.host, 'team-a.tavrin.test');

  assert.equal(await h.invoke('kavel_ws_connect', { url: 'wss://team-b.tavrin.test' }), null);
  const [, challenge] = await frame(h, (f) => f[0] === 'AUTH');
  const login = await h.invoke('identity_sign_event', {
    request: { kind: 22242, content: '', tags: [['relay', 'wss://team-b.tavrin.test'], ['challenge', challenge]] },
  });
  await h.invoke('kavel_ws_send', { message: JSON.stringify(['AUTH', login]) });
  assert.deepEqual(await frame(h, (f) => f[0] === 'OK' && f[1] === login.id), ['OK', login.id, true, '']);
  const [conn] = await b.connections({ pubkey: me, count: 1 });
  assert.equal(conn.host, 'team-b.tavrin.test');
  await h.invoke('kavel_ws_disconnect');

  // Each community saw only what was meant for it.
  assert.deepEqual(await b.requests({ pathPrefix: '/directory' }), []);
  assert.deepEqual(await a.connections(), []);
});

test("pairing asks B's relay information and logs in to B's relay through the routes", async (t) => {
  const h = start(t, ['--test-tenant-host', 'tavrin.test', ...routes(), ...trust()]);
  const since = Date.now();
  const { pubkey, relays } = parseLink(await h.invoke('start_pairing', { tenantUrl: 'wss://team-b.tavrin.test' }));
  assert.deepEqual(relays, ['wss://team-b.tavrin.test']);
  const [info] = await b.requests({ path: '/', since, count: 1 });
  assert.equal(info.headers.accept, 'application/nostr+json');
  assert.equal(info.headers.host, 'team-b.tavrin.test');
  const [session] = await b.connections({ pubkey, count: 1 });
  assert.equal(session.host, 'team-b.tavrin.test');
  assert.equal(await h.invoke('cancel_pairing'), null);
});

test('without the test tenant host the origin rule keeps to the compiled one, routes or not', async (t) => {
  const h = start(t, [...routes(), ...trust()]);
  const since = Date.now();
  const refused = await h.request('host_http_request', {
    request: { method: 'GET', url: 'https://team-a.tavrin.test/directory/members/me', headers: {} },
  });
  const compiled = deployment.tenantHost;
  assert.equal(refused.err, `origin not allowed: https://team-a.tavrin.test (expected https://${compiled} or https://{slug}.${compiled})`);
  const socket = await h.request('kavel_ws_connect', { url: 'wss://team-b.tavrin.test' });
  assert.equal(socket.err, `WebSocket origin not allowed: wss://team-b.tavrin.test (expected wss://${compiled} or wss://{slug}.${compiled})`);
  assert.deepEqual(await a.requests({ since }), [], 'nothing went out');
});

test('a bad test-network flag stops the program before it starts, naming the flag and the value', () => {
  const cases = [
    [['--test-host', 'team-a.tavrin.test'], '--test-host: expected HOST=PORT, got "team-a.tavrin.test"'],
    [['--test-host', 'team-a.tavrin.test=0'], '--test-host: not a port number: "0"'],
    [['--test-host', 'team-a.tavrin.test=65536'], '--test-host: not a port number: "65536"'],
    [['--test-host', 'team-a.tavrin.test=80x'], '--test-host: not a port number: "80x"'],
    [['--test-host', '127.0.0.1=5000'], '--test-host: not a host name: "127.0.0.1"'],
    [['--test-host', 'a.test=1', '--test-host', 'A.test=2'], '--test-host: a.test is routed twice'],
    [['--test-tenant-host', 'tavrin.test:443'], '--test-tenant-host: not a host name: "tavrin.test:443"'],
    [['--test-tenant-host', 'tavrin.test/x'], '--test-tenant-host: not a host name: "tavrin.test/x"'],
    [['--ca-file', ''], '--ca-file: the file name is empty'],
  ];
  for (const [args, text] of cases) {
    const dir = mkdtempSync(join(root, 'bad-'));
    const run = spawnSync(HEADLESS, ['--data-dir', join(dir, 'data'), ...args], { input: '', encoding: 'utf8' });
    assert.equal(run.status, 2, args.join(' '));
    assert.equal(run.stderr, `tavrin-headless: ${text}\n`);
    assert.equal(existsSync(join(dir, 'data')), false, 'nothing was written');
  }
});

test('the shipped program carries neither the flags nor the code that sets the test network', (t) => {
  const shipped = join(process.env.TAVRIN_BINARY_DIR ?? '', 'src', 'tavrin');
  if (!existsSync(shipped)) return t.skip('this build has no desktop program');
  for (const [program, has] of [[HEADLESS, true], [shipped, false]]) {
    const bytes = readFileSync(program);
    for (const flag of ['--test-tenant-host', '--test-host']) assert.equal(bytes.includes(flag), has, `${program}: ${flag}`);
  }
  assert.equal(readFileSync(shipped).includes('install_test_network'), false);
});
