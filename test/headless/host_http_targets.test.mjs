// Native requests and streams go exactly where the URL policy looked. A service the policy allows
// listens on 127.0.0.1; a listener on 127.0.0.2 (not a loopback host to the policy) must never see
// a connection, whatever the URL text makes another parser read. A tenant server over TLS on
// 127.0.0.2 plays a remote origin for the redirect table.
import assert from 'node:assert/strict';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';
import { startHeadless } from './headless.mjs';
import { makeTestPki } from './kavel_ws_server.mjs';

// Answers every request with its request target, method and body as JSON (a stream gets the same
// text as its one piece); /…/redirect?code=…&to=… redirects.
function targetServer(seen) {
  return (req, res) => {
    const u = new URL(req.url, 'http://x');
    seen.push(req.url);
    if (u.pathname.endsWith('/redirect')) {
      req.resume();
      res.writeHead(Number(u.searchParams.get('code') ?? 302), { Location: u.searchParams.get('to') });
      res.end();
      return;
    }
    const body = [];
    req.on('data', (c) => body.push(c));
    req.on('end', () => res.end(JSON.stringify({ target: req.url, method: req.method, body: Buffer.concat(body).toString() })));
  };
}
const listen = (server, host) => new Promise((r) => server.listen(0, host, () => r(server.address().port)));

let h, pki, local, remote, stranger;
const localSeen = [];
const remoteSeen = [];
const strangerConnections = [];
let P, R, Q; // ports: local (127.0.0.1), remote tenant (127.0.0.2, TLS), stranger (127.0.0.2)

before(async () => {
  pki = makeTestPki({ names: 'IP:127.0.0.2' });
  local = http.createServer(targetServer(localSeen));
  remote = https.createServer({ key: pki.key, cert: pki.cert }, targetServer(remoteSeen));
  stranger = net.createServer((s) => { strangerConnections.push(s.remoteAddress); s.destroy(); });
  [P, R, Q] = await Promise.all([listen(local, '127.0.0.1'), listen(remote, '127.0.0.2'), listen(stranger, '127.0.0.2')]);
  h = startHeadless({ args: ['--ca-file', pki.caFile, '--http-timeout-ms', '5000'], env: { PLATFORM_TENANT_URL: `wss://127.0.0.2:${R}` } });
});
after(async () => {
  assert.equal(await h.close(), 0);
  for (const s of [local, remote, stranger]) { s.closeAllConnections?.(); await new Promise((r) => s.close(r)); }
  pki.remove();
});

const get = (url) => h.request('host_http_request', { request: { method: 'GET', url, headers: {} } });
const chunksOf = (id) => h.events.filter((e) => e.event === 'host-sse-chunk' && e.payload.streamId === id).map((e) => e.payload);

describe('the URL sent is the URL judged', () => {
  // Texts that parsers read differently. `to`: the request target the allowed service must see,
  // as the URL Standard reads the text; `err`: the refusal.
  const cases = () => {
    const A = `127.0.0.1:${P}`;
    const B = `127.0.0.2:${Q}`;
    return [
      { url: `http://${A}\\api@${B}/`, to: `/api@${B}/` },
      { url: `http://${A}\\directory@${B}/x`, to: `/directory@${B}/x` },
      { url: `http://${B}\\@${A}/api`, err: /^HTTP scheme not allowed: http:\/\/127\.0\.0\.2$/ },
      { url: `http://${A}@${B}/api`, err: /^HTTP scheme not allowed: http:\/\/127\.0\.0\.2$/ },
      { url: `http://${A}/api?@${B}/`, to: `/api?@${B}/` },
      { url: `http://${A}/api#@${B}/`, to: '/api' },
      { url: `http://${A}/api\t@${B}/`, to: `/api@${B}/` },
      { url: `http://${A}/api\n@${B}/`, to: `/api@${B}/` },
      { url: `http://127.0.0.2\t:${Q}@${A}/api`, to: '/api' },
      { url: `http://127.0.0.1:${P}\r\n@${B}/api`, err: /^HTTP scheme not allowed: http:\/\/127\.0\.0\.2$/ },
      { url: `  http://${A}/api\u0000`, to: '/api' },
      { url: `http://${A}/api @${B}/`, to: `/api%20@${B}/` },
      { url: `http://[::ffff:127.0.0.2]:${Q}/api`, err: /^HTTP scheme not allowed: http:\/\/\[::ffff:7f00:2\]$/ },
      { url: `http://[::ffff:127.0.0.1]:${P}/api`, err: /^HTTP scheme not allowed: http:\/\/\[::ffff:7f00:1\]$/ },
      { url: `https://[::ffff:7f00:2]:${Q}/directory`, err: /^origin not allowed: https:\/\/\[::ffff:7f00:2\]:/ },
      { url: `http://127%2E0%2E0%2E2:${Q}/api`, err: /^HTTP scheme not allowed: http:\/\/127\.0\.0\.2$/ },
      { url: `http://127%2e0%2e0%2e1:${P}/api`, to: '/api' },
      { url: `http://127\u30020\u30020\u30022:${Q}/api`, err: /^HTTP scheme not allowed: http:\/\/127\.0\.0\.2$/ },
      { url: `http://0x7f000002:${Q}/api`, err: /^HTTP scheme not allowed: http:\/\/127\.0\.0\.2$/ },
      { url: `http://127.1:${P}/api/%2e%2E/directory`, to: '/directory' },
      // Over TLS with the tenant in front: the path holds the other host, the tenant gets it.
      { url: `https://127.0.0.2:${R}\\directory@${B}/`, to: `/directory@${B}/`, remote: true },
    ];
  };

  test('host_http_request', async () => {
    for (const c of cases()) {
      const seen = c.remote ? remoteSeen : localSeen;
      const before = seen.length;
      const r = await get(c.url);
      const what = JSON.stringify(c.url);
      if (c.err) {
        assert.match(r.err ?? '', c.err, what);
      } else {
        assert.equal(r.err, undefined, what);
        assert.equal(JSON.parse(r.ok.body).target, c.to, what);
        assert.deepEqual(seen.slice(before), [c.to], what);
      }
    }
    assert.deepEqual(strangerConnections, []);
  });

  test('host_http_sse_start', async () => {
    let n = 0;
    for (const c of cases()) {
      // The same texts with the stream path in place of the request paths; the URL Standard's
      // reading (Node's URL) tells the target.
      const url = c.url.replace(/([/\\])(api|directory)/, '$1events');
      const id = 'target' + n++;
      const r = await h.request('host_http_sse_start', { url, streamId: id });
      const what = JSON.stringify(url);
      if (c.err) {
        assert.match(r.err ?? '', c.err, what);
        continue;
      }
      assert.equal(r.ok, null, what);
      const got = await h.waitFor(() => chunksOf(id).some((e) => e.done) && chunksOf(id));
      assert.deepEqual(got.at(-1), { streamId: id, chunk: '', done: true, error: null }, what);
      const parsed = new URL(url);
      assert.equal(JSON.parse(got.map((e) => e.chunk).join('')).target, parsed.pathname + parsed.search, what);
    }
    assert.deepEqual(strangerConnections, []);
  });
});

describe('redirects', () => {
  test('from a remote origin to a loopback one: refused; otherwise followed as before', async () => {
    const loop = (path) => `http://127.0.0.1:${P}${path}`;
    const far = (path) => `https://127.0.0.2:${R}${path}`;
    const via = (from, code, to) => `${from}/directory/redirect?code=${code}&to=${encodeURIComponent(to)}`;
    const refused = 'host request failed: redirect to a loopback address refused';
    const cases = [
      { method: 'GET', url: via(far(''), 302, loop('/api/never')), err: refused },
      { method: 'POST', body: 'secret', url: via(far(''), 307, loop('/api/never')), err: refused },
      { method: 'PUT', body: 'secret', url: via(far(''), 308, `http://localhost:${P}/api/never`), err: refused },
      { method: 'GET', url: via(far(''), 301, `http://[::1]:${P}/api/never`), err: refused },
      { method: 'GET', url: via(far(''), 302, `https://127.0.0.1:${P}/api/never`), err: refused },
      // Still followed: within the remote origin, loopback to loopback, and loopback to remote.
      { method: 'POST', body: 'kept', url: via(far(''), 307, far('/directory/echo')), to: '/directory/echo', remote: true },
      { method: 'POST', body: 'kept', url: via(loop(''), 307, `http://localhost:${P}/api/echo`), to: '/api/echo' },
      { method: 'POST', body: 'kept', url: via(loop(''), 307, far('/directory/echo')), to: '/directory/echo', remote: true },
    ];
    for (const c of cases) {
      const r = await h.request('host_http_request', { request: { method: c.method, url: c.url, headers: {}, body: c.body } });
      const what = `${c.method} ${c.url}`;
      if (c.err) {
        assert.equal(r.err, c.err, what);
        continue;
      }
      const got = JSON.parse(r.ok?.body ?? '{}');
      assert.deepEqual([got.target, got.method, got.body], [c.to, c.method, c.body], what);
    }
    assert.ok(!localSeen.some((t) => t.startsWith('/api/never')), localSeen.join());

    await h.request('host_http_sse_start', { url: via(far(''), 302, loop('/events/never')).replace('/directory/', '/events/'), streamId: 'redir' });
    const got = await h.waitFor(() => chunksOf('redir').some((e) => e.done) && chunksOf('redir'));
    assert.deepEqual(got, [{ streamId: 'redir', chunk: '', done: true, error: 'SSE request failed: redirect to a loopback address refused' }]);
    assert.ok(!localSeen.some((t) => t.startsWith('/events/never')));
  });
});
