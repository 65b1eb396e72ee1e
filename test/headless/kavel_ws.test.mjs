// The community-chat socket through the command layer, against a real WebSocket server.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startHeadless } from './headless.mjs';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import readline from 'node:readline';
import { makeTestPki, startSilentServer, startWsServer } from './kavel_ws_server.mjs';

let pki;
let plain;
let secure;
let h;
before(async () => {
  pki = makeTestPki();
  plain = await startWsServer();
  secure = await startWsServer({ tls: pki });
  h = startHeadless({ args: ['--ws-ca-file', pki.caFile] });
});
after(async () => {
  assert.equal(await h.close(), 0);
  await plain.close();
  await secure.close();
  pki.remove();
});

// The chat events from index `from` on, as short texts.
const chat = (from) => h.events.slice(from).filter((e) => e.event.startsWith('kavel-ws-'));
const short = (e) => {
  const name = e.event.slice('kavel-ws-'.length);
  if (name === 'message') return 'message:' + e.payload.data;
  if (name === 'error') return 'error:' + e.payload.message;
  assert.equal(e.payload, null, name + ' has no payload');
  return name;
};
const seen = (from) => chat(from).map(short);
const clip = (list) => JSON.stringify(list.map((x) => (x.length > 80 ? x.slice(0, 80) + '…' : x)));
async function waitSeen(from, pred, ms) {
  try {
    return await h.waitFor(() => pred(seen(from)) && seen(from), ms);
  } catch {
    throw new Error('timed out; chat events seen: ' + clip(seen(from)));
  }
}

// Connects and returns the index from which events of the new connection can come: they may
// arrive before the reply. Each test leaves the previous connection ended or disconnected.
async function connect(url) {
  const from = h.events.length;
  const r = await h.request('kavel_ws_connect', { url });
  assert.deepEqual(r, { id: r.id, ok: null }, url);
  return from;
}
const send = (message) => h.request('kavel_ws_send', { message });
const settledWithin = async (p, ms) => Promise.race([p.then(() => true), sleep(ms).then(() => false)]);

async function sendOk(message) {
  const r = await send(message);
  assert.equal(r.ok, null, JSON.stringify(r));
}

describe('chat socket', () => {
  test('opens, writes and receives text frames; a server close is a close alone', async () => {
    const from = await connect(plain.url('/echo?room=1'));
    await waitSeen(from, (s) => s.includes('open'));
    const conn = await plain.connection('/echo');
    assert.equal(conn.query, '?room=1');
    assert.equal(conn.headers['user-agent'], undefined, 'no extra request headers');
    const odd = 'é "q" \u2028 </script> \u{1F600}';
    for (const m of ['hi', odd, '']) await sendOk(m);
    await waitSeen(from, (s) => s.length === 4);
    assert.deepEqual(conn.received, ['hi', odd, '']);
    conn.ws.close(4001, 'bye');
    await waitSeen(from, (s) => s.includes('close'));
    assert.deepEqual(seen(from), ['open', 'message:hi', 'message:' + odd, 'message:', 'close']);
    assert.equal((await conn.closed).code, 4001);
    // Ended by itself: the handle still holds the closed queue.
    assert.equal((await send('late')).err, 'community chat send channel closed');
  });

  test('an abrupt drop is a read failure', async () => {
    const from = await connect(plain.url('/drop'));
    await waitSeen(from, (s) => s.includes('open'));
    (await plain.connection('/drop')).ws.terminate();
    const s = await waitSeen(from, (x) => x.includes('close'));
    assert.equal(s.length, 3, JSON.stringify(s));
    assert.equal(s[0], 'open');
    assert.match(s[1], /^error:WebSocket read failed: \S/);
    assert.equal(s[2], 'close');
  });

  test('binary frames are read as UTF-8; a large frame passes whole, an oversized one fails the read', async () => {
    const from = await connect(plain.url('/frames'));
    await waitSeen(from, (s) => s.includes('open'));
    const conn = await plain.connection('/frames');
    const big = 'x'.repeat(1024 * 1024) + 'é';
    conn.ws.send(Buffer.from('abc'), { binary: true });
    conn.ws.send(Buffer.from([0x61, 0xff, 0x62, 0xe2, 0x82]), { binary: true });
    conn.ws.send(big);
    const s = await waitSeen(from, (x) => x.length === 4);
    assert.deepEqual(s.slice(0, 3), ['open', 'message:abc', 'message:a\ufffdb\ufffd']);
    assert.ok(s[3] === 'message:' + big, 'the 1 MiB text arrives unchanged');
    conn.ws.send(Buffer.alloc(17 * 1024 * 1024, 0x61), { binary: true });
    const end = await waitSeen(from, (x) => x.includes('close'));
    assert.match(end[4], /^error:WebSocket read failed: /);
    assert.equal(end[5], 'close');
    assert.equal(end.length, 6);
  });

  test('each frame is one event line, written exactly: escapes, non-ASCII text, bytes that are not UTF-8', async () => {
    const frames = [
      [String.raw`say "hi" \ C:\dir\ x`, String.raw`say \"hi\" \\ C:\\dir\\ x`],
      ['\u0000\u0001\b\t\n\f\r\u001f\u007f end', String.raw`\u0000\u0001\b\t\n\f\r\u001f` + '\u007f end'],
      ['é \u2028 </script> \u{1F600}', 'é \u2028 </script> \u{1F600}'],
      [''.padEnd(3000, 'ab"'), ''.padEnd(3000, 'ab"').replaceAll('"', '\\"')],
      // Each invalid sequence is one U+FFFD: a stray byte, an overlong form, a surrogate, a
      // sequence cut short inside and at the end.
      [Buffer.from([0x61, 0xff, 0x62, 0xc0, 0x80, 0xed, 0xa0, 0x80, 0xf0, 0x9f, 0x98, 0x41, 0x00, 0xe2, 0x82]),
        'a\ufffdb' + '\ufffd'.repeat(6) + 'A' + String.raw`\u0000` + '\ufffd'],
      ['', ''],
    ];
    const from = await connect(plain.url('/exact'));
    await waitSeen(from, (s) => s.includes('open'));
    const conn = await plain.connection('/exact');
    const lines = [];
    const take = (line) => { if (line.startsWith('{"event":"kavel-ws-message"')) lines.push(line); };
    const reader = readline.createInterface({ input: h.child.stdout });
    reader.on('line', take);
    for (const [frame] of frames) conn.ws.send(frame, { binary: Buffer.isBuffer(frame) });
    await waitSeen(from, (s) => s.length === 1 + frames.length);
    reader.off('line', take);
    await h.invoke('kavel_ws_disconnect');
    assert.deepEqual(lines, frames.map(([, data]) => `{"event":"kavel-ws-message","payload":{"data":"${data}"}}`));
  });

  test('a text frame that is not UTF-8 fails the read with that reason', async () => {
    const from = await connect(plain.url('/bad-text'));
    await waitSeen(from, (s) => s.includes('open'));
    const conn = await plain.connection('/bad-text');
    conn.ws.send(Buffer.from([0x61, 0xff, 0x62]), { binary: false });
    const s = await waitSeen(from, (x) => x.includes('close'));
    assert.deepEqual(s, ['open', 'error:WebSocket read failed: invalid UTF-8 in a text frame', 'close']);
  });

  test('a ping is answered with a pong of the same payload; neither pings nor pongs make events', async () => {
    const from = await connect(plain.url('/ping'));
    await waitSeen(from, (s) => s.includes('open'));
    const conn = await plain.connection('/ping');
    conn.ws.ping('are you there');
    await plain.until(() => conn.received.some((r) => r.pong === 'are you there'), 5000, 'pong');
    conn.ws.pong('unasked');
    conn.ws.send('after');
    await waitSeen(from, (s) => s.includes('message:after'));
    assert.deepEqual(seen(from), ['open', 'message:after']);
    await h.invoke('kavel_ws_disconnect');
  });

  test('a burst of sends, large frames among them, arrives whole and in order while the server pings', async () => {
    const sizes = [0, 1, 125, 126, 65535, 65536, 70001];
    const texts = Array.from({ length: 2000 }, (_, i) =>
      i % 40 < sizes.length ? String(i).padEnd(sizes[i % 40], 'é"\u2028x').slice(0, sizes[i % 40]) : 't' + i);
    for (const [server, host] of [[plain, '127.0.0.1'], [secure, 'localhost']]) {
      const from = await connect(server.url('/burst', host));
      await waitSeen(from, (s) => s.includes('open'));
      const conn = await server.connection('/burst');
      assert.equal(conn.headers['sec-websocket-extensions'], undefined, 'no compression offered');
      // A ping every 50 texts, while the rest are still being written.
      let pings = 0;
      let got = 0;
      conn.ws.on('message', () => { if (++got % 50 === 0) conn.ws.ping('p' + pings++); });
      const replies = await Promise.all(texts.map(send));
      assert.ok(replies.every((r) => r.ok === null), JSON.stringify(replies.find((r) => r.ok !== null)));
      const frames = () => conn.received.filter((r) => typeof r === 'string');
      const pongs = () => conn.received.filter((r) => r.pong !== undefined).map((r) => r.pong);
      const expectedPings = texts.length / 50;
      await server.until(() => frames().length === texts.length && pongs().length === expectedPings, 20000, 'texts and pongs');
      assert.ok(frames().every((t, i) => t === texts[i]), 'every text whole, in order');
      assert.equal(pings, expectedPings);
      assert.deepEqual(pongs(), Array.from({ length: pings }, (_, k) => 'p' + k));
      assert.deepEqual(seen(from), ['open']);
      await h.invoke('kavel_ws_disconnect');
      const { code } = await conn.closed;
      assert.equal(code, 1000, 'the socket ends with a close frame');
    }
  });

  test('texts sent while opening wait in the queue of 64 and go out in order; further sends wait for the open', async () => {
    // Every reply line, also one that would come twice for a request.
    const replies = new Map();
    const count = (line) => {
      const m = JSON.parse(line);
      if (!('event' in m)) replies.set(m.id, (replies.get(m.id) ?? 0) + 1);
    };
    const lines = readline.createInterface({ input: h.child.stdout });
    lines.on('line', count);
    plain.hold('/held');
    const from = await connect(plain.url('/held'));
    await plain.until(() => plain.heldCount('/held') === 1, 5000, 'handshake');
    const ids = [];
    const first = Array.from({ length: 64 }, (_, i) => send('t' + i));
    for (const r of await Promise.all(first)) { assert.equal(r.ok, null); ids.push(r.id); }
    // A burst behind the full queue: each waits for room, and for the sends before it.
    const waiting = Array.from({ length: 136 }, (_, i) => send('t' + (64 + i)));
    assert.equal(await settledWithin(Promise.race(waiting), 400), false, 'the 65th send waits');
    assert.deepEqual(seen(from), [], 'nothing before the handshake');
    plain.release('/held');
    for (const r of await Promise.all(waiting)) { assert.equal(r.ok, null); ids.push(r.id); }
    const conn = await plain.connection('/held');
    await plain.until(() => conn.received.length === 200, 5000, '200 texts');
    assert.deepEqual(conn.received, Array.from({ length: 200 }, (_, i) => 't' + i));
    assert.deepEqual(seen(from), ['open']);
    await h.invoke('kavel_ws_disconnect');
    lines.off('line', count);  // (closing it would pause the program's output for every reader)
    for (const id of ids) assert.equal(replies.get(id), 1, `one reply for request ${id}`);
  });

  test('a failed opening fails the waiting send and reports the connect failure', async () => {
    plain.hold('/refused');
    const from = await connect(plain.url('/refused'));
    await plain.until(() => plain.heldCount('/refused') === 1, 5000, 'handshake');
    for (const r of await Promise.all(Array.from({ length: 64 }, (_, i) => send('t' + i)))) assert.equal(r.ok, null);
    const waiting = send('t64');
    plain.release('/refused', false);
    assert.equal((await waiting).err, 'community chat send channel closed');
    const s = await waitSeen(from, (x) => x.includes('close'));
    assert.equal(s.length, 2, JSON.stringify(s));
    assert.match(s[0], /^error:WebSocket connect failed: \S/);

    const from2 = await connect('ws://127.0.0.1:1/');
    const s2 = await waitSeen(from2, (x) => x.includes('close'));
    assert.deepEqual(s2, ['error:WebSocket connect failed: Connection refused', 'close']);
  });

  test('send without a connection; disconnect with nothing connected', async () => {
    assert.deepEqual(await h.invoke('kavel_ws_disconnect'), null);
    assert.equal((await send('x')).err, 'community chat not connected');
    assert.deepEqual(await h.invoke('kavel_ws_disconnect'), null);
    assert.equal((await h.request('kavel_ws_send', {})).err,
      'invalid args `message` for command `kavel_ws_send`: command kavel_ws_send missing required key message');
  });

  test('disconnecting an open connection closes it without a close event', async () => {
    const from = await connect(plain.url('/greet/bye'));
    await waitSeen(from, (s) => s.includes('message:hello from bye'));
    const conn = await plain.connection('/greet/bye');
    const r = await h.request('kavel_ws_disconnect');
    assert.equal(r.ok, null);
    const { code } = await conn.closed;
    assert.equal(code, 1000, 'the socket ends with a close frame');
    await sleep(200);
    assert.deepEqual(chat(r.eventsBefore), [], 'nothing after the disconnect');
    assert.equal((await send('x')).err, 'community chat not connected');
  });

  test('connecting while connected: the old connection is closed and silent, sends go to the new one', async () => {
    const fromA = await connect(plain.url('/greet/A'));
    const a = await plain.connection('/greet/A');
    await waitSeen(fromA, (s) => s.includes('message:hello from A'));
    const fromB = h.events.length;
    await connect(plain.url('/greet/B'));
    // Not stale yet when sent, stale once the connect was taken: must never reach the page.
    if (a.ws.readyState === 1) a.ws.send('late from A');
    const b = await plain.connection('/greet/B');
    await a.closed;
    await waitSeen(fromB, (s) => s.includes('message:hello from B'));
    await sendOk('to B');
    await plain.until(() => b.received.includes('to B'), 5000, 'text on B');
    await sleep(200);
    assert.deepEqual(seen(fromB), ['open', 'message:hello from B']);
    assert.ok(!a.received.includes('to B'));
    await h.invoke('kavel_ws_disconnect');
  });

  test('URL refusals, and a refused connect leaves the open connection alone', async () => {
    const from = await connect(plain.url('/echo'));
    await waitSeen(from, (s) => s.includes('open'));
    const cases = [
      ['relay', 'invalid WebSocket URL: relative URL without a base'],
      ['wss://[::1/x', 'invalid WebSocket URL: invalid IPv6 address'],
      ['mailto:a@b.example', 'WebSocket URL missing host'],
      ['ws://example.com/relay', 'WebSocket scheme not allowed: ws://example.com'],
      ['https://localhost/', 'WebSocket scheme not allowed: https://localhost'],
      [/* an origin that is not the tenant's */ 'wss://evil.example:8443/', /^WebSocket origin not allowed: wss:\/\/evil\.example:8443 \(expected wss:\/\/.+ or wss:\/\/\{slug\}\..+\)$/],
    ];
    for (const [url, want] of cases) {
      const r = await h.request('kavel_ws_connect', { url });
      if (typeof want === 'string') assert.equal(r.err, want, url); else assert.match(r.err, want, url);
    }
    assert.equal((await h.request('kavel_ws_connect', { url: 7 })).err,
      'invalid args `url` for command `kavel_ws_connect`: invalid type: integer `7`, expected a string');
    await sendOk('still here');
    await waitSeen(from, (s) => s.includes('message:still here'));
    assert.deepEqual(seen(from), ['open', 'message:still here']);
    await h.invoke('kavel_ws_disconnect');
  });

  test('rapid connect and disconnect sequences: the last one wins and no stale event reaches the page', async () => {
    // Each connection greets at once, so a stale one has every chance to deliver late events.
    const kinds = [['c', 'd', 'c'], ['c', 'c', 'c'], ['d', 'c'], ['c', 'd', 'c', 'd', 'c'], ['c', 'c', 'd', 'c']];
    let round = 0;
    for (let rep = 0; rep < 4; rep++) {
      for (const seq of kinds) {
        round++;
        const start = h.events.length;
        const issued = [];
        for (const [i, k] of seq.entries()) {
          const name = `r${round}-${i}`;
          issued.push({ name: k === 'c' ? name : null,
            reply: k === 'c' ? h.request('kavel_ws_connect', { url: plain.url('/greet/' + name) }) : h.request('kavel_ws_disconnect') });
          if (rep % 2 === 1) await sleep(Math.floor(Math.random() * 15));
        }
        const replies = await Promise.all(issued.map((x) => x.reply));
        for (const r of replies) assert.equal(r.ok, null);
        const winner = issued.at(-1).name;
        await waitSeen(start, (s) => s.includes('message:hello from ' + winner));
        await sleep(50);
        const events = h.events.slice(start).map((e, j) => ({ ...e, at: start + j })).filter((e) => e.event.startsWith('kavel-ws-'));
        // An event of a replaced or disconnected connection comes before the reply to the request
        // that replaced it (that request was taken before its reply, and from then on the
        // connection is silent).
        for (const e of events) {
          assert.ok(e.event === 'kavel-ws-open' || e.event === 'kavel-ws-message', `round ${round}: no end events: ${short(e)}`);
          if (e.event !== 'kavel-ws-message') continue;
          const name = e.payload.data.slice('hello from '.length);
          const k = issued.findIndex((x) => x.name === name);
          assert.ok(k >= 0, e.payload.data);
          assert.ok(k === issued.length - 1 || e.at < replies[k + 1].eventsBefore, `round ${round}: stale event of ${name}`);
        }
        // So the winner's open and greeting close the round, and come once.
        const all = events.map(short);
        assert.deepEqual(all.slice(-2), ['open', 'message:hello from ' + winner], `round ${round}: ${clip(all)}`);
        assert.equal(all.filter((x) => x === 'message:hello from ' + winner).length, 1);
        for (const x of seen(replies.at(-1).eventsBefore)) assert.ok(all.slice(-2).includes(x), `round ${round}: ${x} after the last reply`);
        await sendOk('who wins? ' + round);
        const w = await plain.connection('/greet/' + winner);
        await plain.until(() => w.received.includes('who wins? ' + round), 5000, 'text at the winner');
      }
    }
    await h.invoke('kavel_ws_disconnect');
  });

  test('wss: trusted by the test CA, server name sent, host name checked', async () => {
    const from = await connect(secure.url('/echo', 'localhost'));
    await waitSeen(from, (s) => s.includes('open'));
    assert.ok(secure.servernames.includes('localhost'), 'SNI carries the host name');
    await sendOk('over tls');
    await waitSeen(from, (s) => s.includes('message:over tls'));

    // The certificate names "localhost" only.
    const from2 = await connect(secure.url('/echo', '127.0.0.1'));
    const s2 = await waitSeen(from2, (s) => s.includes('close'));
    assert.equal(s2.length, 2, JSON.stringify(s2));
    assert.equal(s2[0], 'error:WebSocket connect failed: certificate verify failed ' +
      "(host-name check failed: the server's certificate is not valid for 127.0.0.1)");

    // Without the test CA the system's store does not know the server.
    const other = startHeadless();
    try {
      const r = await other.request('kavel_ws_connect', { url: secure.url('/echo', 'localhost') });
      assert.equal(r.ok, null);
      await other.waitFor((ev) => ev.some((e) => e.event === 'kavel-ws-close'));
      const s3 = other.events.filter((e) => e.event.startsWith('kavel-ws-')).map(short);
      assert.equal(s3.length, 2);
      assert.match(s3[0], /^error:WebSocket connect failed: .*certificate verify failed/);
    } finally {
      assert.equal(await other.close(), 0);
    }
  });
  test('the program ends cleanly with a connection open, and with one still opening', async () => {
    for (const path of ['/echo', '/held-forever']) {
      if (path === '/held-forever') plain.hold(path);
      const other = startHeadless();
      const r = await other.request('kavel_ws_connect', { url: plain.url(path) });
      assert.equal(r.ok, null);
      if (path === '/echo') {
        await other.waitFor((ev) => ev.some((e) => e.event === 'kavel-ws-open'));
        assert.equal((await other.request('kavel_ws_send', { message: 'bye' })).ok, null);
      } else {
        await plain.until(() => plain.heldCount(path) === 1, 5000, 'handshake');
      }
      assert.equal(await other.close(), 0, path + ': ' + other.stderr);
    }
    plain.release('/held-forever', false);
  });
});

describe('a server that accepts and stays silent', () => {
  let silent;
  let quick;  // opens within half a second or not at all
  before(async () => {
    silent = await startSilentServer();
    quick = startHeadless({ args: ['--ws-open-timeout-ms', '500'] });
  });
  after(async () => {
    assert.equal(await quick.close(), 0);
    await silent.close();
  });
  const until = async (pred, ms, what) => {
    const end = Date.now() + ms;
    while (!pred()) {
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await sleep(2);
    }
  };

  test('the opening fails at its time limit, before and inside TLS, and its socket is closed', async () => {
    for (const scheme of ['ws', 'wss']) {
      const from = quick.events.length;
      const t0 = Date.now();
      assert.equal((await quick.request('kavel_ws_connect', { url: silent.url(scheme) })).ok, null);
      await quick.waitFor((ev) => ev.slice(from).some((e) => e.event === 'kavel-ws-close'), 10000);
      const took = Date.now() - t0;
      assert.deepEqual(quick.events.slice(from).map((e) => [e.event, e.payload]),
        [['kavel-ws-error', { message: 'WebSocket connect failed: timed out' }], ['kavel-ws-close', null]], scheme);
      assert.ok(took >= 450 && took < 5000, `${scheme}: ended after ${took} ms`);
    }
    await until(() => silent.open === 0, 2000, 'the sockets to close');
  });

  test('500 connect and disconnect cycles leave no socket open', async () => {
    const fds = () => readdirSync(`/proc/${h.child.pid}/fd`).length;
    await h.invoke('kavel_ws_disconnect');
    const before = fds();
    const first = silent.accepted;
    for (let i = 0; i < 500; i++) {
      await connect(silent.url('ws', '/cycle' + i));
      await until(() => silent.accepted > first + i, 5000, 'connection ' + i);
      // Every other opening is ended by a disconnect, the rest by the next connect.
      if (i % 2 === 0) assert.equal(await h.invoke('kavel_ws_disconnect'), null);
    }
    await h.invoke('kavel_ws_disconnect');
    await until(() => silent.open === 0 && fds() <= before, 5000, `sockets to close (${silent.open} open, ${fds()} fds, ${before} before)`);
  });

  test('a send waiting for room fails once its connection is replaced or disconnected', async () => {
    for (const how of ['replaced', 'disconnected']) {
      await connect(silent.url('ws', '/' + how));
      for (const r of await Promise.all(Array.from({ length: 64 }, (_, i) => send('t' + i)))) assert.equal(r.ok, null);
      const waiting = send('t64');
      assert.equal(await settledWithin(waiting, 300), false, how + ': the 65th send waits for room');
      if (how === 'replaced') await connect(silent.url('ws', '/next'));
      else assert.equal(await h.invoke('kavel_ws_disconnect'), null);
      assert.equal(await settledWithin(waiting, 2000), true, how + ': the waiting send is answered');
      assert.equal((await waiting).err, 'community chat send channel closed', how);
    }
    await h.invoke('kavel_ws_disconnect');
  });

  test('out of file descriptors: requests, streams and the chat socket name the cause', async () => {
    const other = startHeadless({ args: ['--http-timeout-ms', '300', '--ws-open-timeout-ms', '2000'] });
    try {
      // Start the HTTP engine, then leave the program a few descriptors only; each held stream
      // takes one.
      assert.match((await other.request('host_http_request', { request: { method: 'GET', url: silent.url('http', '/api/x') } })).err,
        /^host request failed: /);
      const open = readdirSync(`/proc/${other.child.pid}/fd`).length;
      execFileSync('prlimit', ['--pid', String(other.child.pid), `--nofile=${open + 6}:${open + 6}`]);
      const exhausted = /out of file descriptors: the program has too many files and sockets open/;
      let failure;
      for (let i = 0; i < 20 && !failure; i++) {
        await other.invoke('host_http_sse_start', { url: silent.url('http', '/events/held' + i), streamId: 'held' + i });
        await sleep(50);
        failure = other.events.find((e) => e.event === 'host-sse-chunk' && e.payload.error);
      }
      assert.ok(failure, 'a stream failed');
      assert.match(failure.payload.error, /^SSE request failed: Couldn't connect to server: /);
      assert.match(failure.payload.error, exhausted);
      const r = await other.request('host_http_request', { request: { method: 'GET', url: silent.url('http', '/api/y') } });
      assert.match(r.err, exhausted);
      const from = other.events.length;
      await other.invoke('kavel_ws_connect', { url: silent.url('ws') });
      await other.waitFor((ev) => ev.slice(from).some((e) => e.event === 'kavel-ws-close'));
      const error = other.events.slice(from).find((e) => e.event === 'kavel-ws-error');
      assert.match(error.payload.message, /^WebSocket connect failed: out of file descriptors: /);
    } finally {
      other.child.kill();
    }
  });
});
