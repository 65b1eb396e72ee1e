import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHeadless } from './headless.mjs';
import { burstPiece, hex, startRawEcho, startServer } from './http_server.mjs';

let server;
let h;
before(async () => {
  server = await startServer();
  h = startHeadless({ args: ['--http-timeout-ms', '1500', '--sse-timeout-ms', '3000'] });
});
after(async () => {
  assert.equal(await h.close(), 0);
  await server.close();
});

const req = (request) => h.request('host_http_request', { request });
const get = (path, extra = {}) => req({ method: 'GET', url: server.base + path, headers: {}, ...extra });

describe('host_http_request', () => {
  test('request shapes and responses', async () => {
    const cases = [
      { path: '/api/text', want: { status: 200, body: 'héllo', contentType: 'text/plain; charset=utf-8' } },
      { path: '/api/invalid-utf8', want: { status: 200, body: 'a\ufffdb\ufffd' } },
      { path: '/api/status?code=404', want: { status: 404, body: 'status 404' } },
      { path: '/api/status?code=500', want: { status: 500, body: 'status 500' } },
      { path: '/api/odd-type', want: { status: 200, body: 'x' } },
      { path: '/api/bytes', extra: { binaryResponse: true }, want: { status: 200, body: '', bodyBase64: 'AAEC//6A', contentType: 'application/octet-stream' } },
      { path: '/api/empty', extra: { binaryResponse: true }, want: { status: 200, body: '', bodyBase64: '' } },
    ];
    for (const c of cases) {
      const r = await get(c.path, c.extra);
      assert.deepEqual(r.ok, c.want, c.path);
    }
  });

  test('sends exactly what the page gave: method, headers and body', async () => {
    const echo = async (request) => {
      const r = await req({ url: server.base + '/api/echo', headers: {}, ...request });
      assert.ok(r.ok, JSON.stringify(r));
      return JSON.parse(r.ok.body);
    };
    const names = (e) => e.headers.filter((_, i) => i % 2 === 0).map((n) => n.toLowerCase());

    let e = await echo({ method: 'GET' });
    assert.deepEqual(names(e), ['host', 'accept'], 'nothing beyond Host and Accept');

    const raw = await startRawEcho();
    const line = await req({ method: '  post ', url: raw.base + '/api/raw', headers: { 'X-Test': 'yes', Empty: '' }, body: 'a=1' });
    await raw.close();
    assert.match(line.ok.body, /^post \/api\/raw HTTP\/1\.1\r\n/, 'trimmed, case kept');
    assert.match(line.ok.body, /\r\nEmpty:\s*(\r\n|$)/, 'an empty header is sent with an empty value');

    e = await echo({ method: 'POST', body: 'a=1', headers: { 'X-Test': 'yes', Empty: '' } });
    assert.equal(Buffer.from(e.body, 'base64').toString(), 'a=1');
    assert.deepEqual(names(e).sort(), ['accept', 'content-length', 'empty', 'host', 'x-test'], 'no content type or Expect added');

    const bytes = Buffer.alloc(20000, 7);
    e = await echo({ method: 'PUT', body: 'ignored', bodyBase64: bytes.toString('base64'), headers: { 'Content-Type': 'application/x-test' } });
    assert.equal(Buffer.from(e.body, 'base64').compare(bytes), 0, 'bodyBase64 wins over body');

    e = await echo({ method: 'POST', bodyBase64: '' });
    assert.equal(e.body, '');
  });

  test('refusals, in the order of the checks', async () => {
    const cases = [
      [{ method: 'GET', url: 'nope', headers: {} }, /^invalid URL: /],
      [{ method: 'G T', url: 'https://evil.example/brain', headers: {} }, /^origin not allowed: https:\/\/evil\.example \(expected /],
      [{ method: '', url: server.base + '/api/text', headers: {} }, /^unsupported HTTP method: $/],
      [{ method: 'G T', url: server.base + '/api/text', headers: {} }, /^unsupported HTTP method: G T$/],
      [{ method: 'POST', url: server.base + '/api/echo', headers: {}, bodyBase64: 'YQ' }, /^invalid bodyBase64: /],
      [{ method: 'POST', url: server.base + '/api/echo', headers: {}, bodyBase64: 'YWJj\nZGVm' }, /^invalid bodyBase64: /],
      [{ method: 'GET', url: server.base + '/api/echo', headers: { 'Bad Name': 'x' } }, /^host request failed: /],
      [{ method: 'GET', url: server.base + '/api/echo', headers: { 'Bad Name': 'x' }, bodyBase64: 'YQ' }, /^invalid bodyBase64: /],
      [{ method: 'GET', url: server.base + '/api/echo', headers: { X: 'a\r\nInjected: 1' } }, /^host request failed: /],
      [{ method: 'GET', url: 'http://127.0.0.1:1/api/x', headers: {} }, /^host request failed: /],
    ];
    for (const [request, re] of cases) {
      const r = await req(request);
      assert.match(r.err ?? '', re, JSON.stringify(request));
    }
    const bad = await h.request('host_http_request', { request: { method: 'GET', url: 5 } });
    assert.equal(bad.err, 'invalid args `request` for command `host_http_request`: invalid type: integer `5`, expected a string');
    const nullHeaders = await h.request('directory_http_request', { request: { method: 'GET', url: server.base + '/api/text', headers: null } });
    assert.match(nullHeaders.err, /^invalid args `request` for command `directory_http_request`: invalid type: null, expected a map/);
    const arr = await h.request('host_http_request', { request: ['GET', server.base + '/api/text', {}, null] });
    assert.equal(arr.ok?.body, 'héllo', 'the array form');
  });

  test('a long URL (read on the CPU pool) is judged and sent as a short one is', async () => {
    const long = 'x'.repeat(12000);
    const r = await get('/api/target?q=' + long + '%41é');
    assert.equal(r.ok?.status, 200, JSON.stringify(r).slice(0, 200));
    assert.equal(r.ok.body, '/api/target?q=' + long + '%41%C3%A9');
    const refused = [
      ['https://evil.example/brain?' + long, /^origin not allowed: https:\/\/evil\.example \(expected /],
      [server.base + '/etc/' + long, /^path not allowed: \/etc\/x+$/],
      ['https://[' + long + ']/', /^invalid URL: invalid IPv6 address$/],
    ];
    for (const [url, re] of refused) {
      const e = await req({ method: 'GET', url, headers: {} });
      assert.match(e.err ?? '', re, url.slice(0, 40));
    }
  });

  test('redirects are followed hop by hop under the URL policy', async () => {
    const to = (target, code = 302) => `/api/redirect?code=${code}&to=${encodeURIComponent(target)}`;
    let r = await get(to('/api/text'));
    assert.equal(r.ok?.body, 'héllo');

    r = await get(to('https://evil.example/brain'));
    assert.match(r.err, /^host request failed: origin not allowed: https:\/\/evil\.example/);
    r = await get(to('http://evil.example/api'));
    assert.equal(r.err, 'host request failed: HTTP scheme not allowed: http://evil.example');

    r = await req({ method: 'POST', url: server.base + to('/api/echo', 303), headers: { 'Content-Type': 'text/plain' }, body: 'x' });
    let e = JSON.parse(r.ok.body);
    assert.equal(e.method, 'GET', '303 turns into GET');
    assert.equal(e.body, '');

    r = await req({ method: 'POST', url: server.base + to('/api/echo', 307), headers: {}, body: 'keep' });
    e = JSON.parse(r.ok.body);
    assert.equal(e.method, 'POST');
    assert.equal(Buffer.from(e.body, 'base64').toString(), 'keep');

    // 127.0.0.1 -> localhost is another origin: the credentials stay behind.
    const other = `http://localhost:${server.port}/api/echo`;
    r = await req({ method: 'GET', url: server.base + to(other), headers: { Authorization: 'secret', Cookie: 'c=1', 'X-Keep': '1' } });
    e = JSON.parse(r.ok.body);
    const names = e.headers.filter((_, i) => i % 2 === 0).map((n) => n.toLowerCase());
    assert.ok(!names.includes('authorization') && !names.includes('cookie'), names.join());
    assert.ok(names.includes('x-keep'));

    r = await get('/api/loop');
    assert.equal(r.err, 'host request failed: too many redirects');
  });

  test('the time limit covers the whole exchange', async () => {
    let r = await get('/api/hang');
    assert.match(r.err, /^host request failed: /);
    r = await get('/api/stall-body');
    assert.match(r.err, /^host response body: /);
  });

  test('many requests at once are all answered', async () => {
    // Its own program with a generous time limit: on a loaded machine 200 exchanges can take
    // longer than the short limit the other tests use.
    const other = startHeadless({ args: ['--http-timeout-ms', '60000'] });
    try {
      const all = await Promise.all(Array.from({ length: 200 }, (_, i) =>
        other.request('host_http_request', { request: { method: 'GET', url: server.base + '/api/status?code=' + (200 + (i % 3)), headers: {} } })));
      all.forEach((r, i) => assert.equal(r.ok?.status, 200 + (i % 3), JSON.stringify(r)));
    } finally {
      assert.equal(await other.close(), 0);
    }
  });
});

describe('event streams', () => {
  const chunksOf = (id) => h.events.filter((e) => e.event === 'host-sse-chunk' && e.payload.streamId === id).map((e) => e.payload);
  const ended = (id) => () => chunksOf(id).some((c) => c.done) && chunksOf(id);
  const start = (id, path) => h.request('host_http_sse_start', { url: server.base + path, streamId: id });
  const stop = (id) => h.request('host_http_sse_stop', { streamId: id });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  test('pieces in order, a split character joined, then the final event', async () => {
    const euro = Buffer.from('€', 'utf8');
    const pieces = [hex('data: a\n\n'), euro.subarray(0, 2).toString('hex'), euro.subarray(2).toString('hex') + hex('\n')];
    assert.deepEqual((await start('s1', `/events/stream?end=1&pieces=${pieces.join(',')}`)).ok, null);
    const got = await h.waitFor(ended('s1'));
    const text = got.filter((c) => !c.done).map((c) => c.chunk).join('');
    assert.equal(text, 'data: a\n\n€\n');
    assert.deepEqual(got.at(-1), { streamId: 's1', chunk: '', done: true, error: null });
    assert.equal(got.filter((c) => c.done).length, 1);
  });

  test('small pieces received together arrive joined, in order', async () => {
    // 256 chunks of 1 KiB in one write of the server: the event count follows what was received,
    // not how the server cut its body.
    await start('s-burst', '/events/burst?n=256');
    const got = await h.waitFor(ended('s-burst'));
    const text = got.filter((c) => !c.done).map((c) => c.chunk).join('');
    assert.ok(text === Array.from({ length: 256 }, (_, i) => burstPiece(i)).join(''), 'every piece once, in order');
    assert.ok(got.length <= 64, `${got.length} events for 256 KiB`);
  });

  test('an unfinished character at the end of the body becomes U+FFFD before the end', async () => {
    await start('s2', `/events/stream?end=1&pieces=${hex('x')},e282`);
    const got = await h.waitFor(ended('s2'));
    assert.equal(got.filter((c) => !c.done).map((c) => c.chunk).join(''), 'x\ufffd');
  });

  test('stop while idle gives the final event; stopping again or an unknown id is no failure', async () => {
    await start('s3', `/events/stream?pieces=${hex('hi')}`);
    await h.waitFor(() => chunksOf('s3').length === 1);
    // A stop that lands while the piece is still being handed over ends the stream silently; give
    // the task time to be back waiting for data.
    await sleep(150);
    assert.equal((await stop('s3')).ok, null);
    const got = await h.waitFor(ended('s3'));
    assert.deepEqual(got.map((c) => [c.chunk, c.done, c.error]), [['hi', false, null], ['', true, null]]);
    assert.equal((await stop('s3')).ok, null);
    assert.equal((await stop('never-started')).ok, null);
  });

  test('stopped before the head: a stream ends silently, a refused status is still reported', async () => {
    await start('s4', '/events/slow-head?ms=400');
    await start('s4-refused', '/events/slow-head?ms=400&code=404');
    await stop('s4');
    await stop('s4-refused');
    const got = await h.waitFor(ended('s4-refused'));
    assert.deepEqual(got, [{ streamId: 's4-refused', chunk: '', done: true, error: 'SSE unavailable (404 Not Found)' }]);
    await sleep(300);
    assert.deepEqual(chunksOf('s4'), []);
  });

  test('a refused status ends with one error event', async () => {
    await start('s5', '/events/missing');
    const got = await h.waitFor(ended('s5'));
    assert.deepEqual(got, [{ streamId: 's5', chunk: '', done: true, error: 'SSE unavailable (404 Not Found)' }]);
  });

  test('reusing an id ends the old stream; a refused start leaves a running stream alone', async () => {
    await start('s6', `/events/stream?pieces=${hex('old')}`);
    await h.waitFor(() => chunksOf('s6').length === 1);
    const refused = await h.request('host_http_sse_start', { url: 'https://evil.example/events', streamId: 's6' });
    assert.match(refused.err, /^origin not allowed: /);
    await sleep(200);
    assert.equal(chunksOf('s6').length, 1, 'still running, nothing ended');
    await start('s6', `/events/stream?pieces=${hex('new')}`);
    await h.waitFor(() => chunksOf('s6').some((c) => c.done) && chunksOf('s6').some((c) => c.chunk === 'new'));
    await stop('s6');
  });

  test('the total time limit cuts a live stream', async () => {
    await start('s7', `/events/stream?pieces=${hex('tick')}`);
    const got = await h.waitFor(ended('s7'), 8000);
    assert.match(got.at(-1).error, /^SSE stream error: /);
  });

  test('many streams at once', async () => {
    const ids = Array.from({ length: 20 }, (_, i) => 'many' + i);
    await Promise.all(ids.map((id) => start(id, `/events/stream?end=1&pieces=${hex(id)}`)));
    for (const id of ids) {
      const got = await h.waitFor(ended(id));
      assert.equal(got[0].chunk, id);
    }
  });
});
