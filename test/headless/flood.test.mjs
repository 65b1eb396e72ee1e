// A server floods an event stream or a chat socket while the page (here: the reader of
// tavrin-headless's output) stops reading: the program holds the server back instead of filling
// memory, and once the reader goes on every piece arrives, once and in order.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startHeadless } from './headless.mjs';
import { startWsServer } from './kavel_ws_server.mjs';

const MiB = 1024 * 1024;
const TOTAL = 32 * MiB;  // what the server has to give, far more than the program may hold
const PIECE = 1024;
// Resident memory the program may add while the reader is stopped: its backlogs hold at most a few
// MiB, so this leaves room for the allocator and the runtime without letting a flood through.
const BOUND = 24 * MiB;

const rss = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
const piece = (i) => {
  const head = `data: ${String(i).padStart(8, '0')} `;
  return head + 'x'.repeat(PIECE - head.length - 2) + '\n\n';
};
const COUNT = TOTAL / PIECE;
const expected = () => Array.from({ length: COUNT }, (_, i) => piece(i)).join('');

// Counts what the server got out, and since when it has been held back.
function flowMeter() {
  return {
    sent: 0,
    heldSince: null,
    finished: false,
    held(yes) { this.heldSince = yes ? (this.heldSince ?? Date.now()) : null; },
  };
}

// With the reader stopped, waits until the server has been held back for a second (or has given
// everything, which a bounded program cannot allow), sampling the program's memory meanwhile.
async function whileStopped(h, meter, base) {
  let peak = base;
  const end = Date.now() + 60000;
  while (Date.now() < end && !meter.finished && !(meter.heldSince && Date.now() - meter.heldSince > 1000)) {
    peak = Math.max(peak, rss(h.child.pid));
    await sleep(50);
  }
  peak = Math.max(peak, rss(h.child.pid));
  return { grown: peak - base, sent: meter.sent };
}

// The events from index `from` on that `mine` takes, once one of them satisfies `last` (looked at
// once per event, so a long flood is not scanned again on every line).
async function collect(h, from, mine, last) {
  const got = [];
  let seen = from;
  await h.waitFor((evs) => {
    let done = false;
    for (; seen < evs.length; seen++) {
      if (!mine(evs[seen])) continue;
      got.push(evs[seen]);
      if (last(evs[seen])) done = true;
    }
    return done;
  }, 120000);
  return got;
}

let httpServer;
let wsServer;
const sseMeter = flowMeter();
before(async () => {
  httpServer = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/event-stream' });
    let i = 0;
    const pump = () => {
      sseMeter.held(false);
      while (i < COUNT) {
        const ok = res.write(piece(i++));
        sseMeter.sent = i;
        if (!ok) {
          sseMeter.held(true);
          res.once('drain', pump);
          return;
        }
      }
      sseMeter.finished = true;
      res.end();
    };
    pump();
  });
  await new Promise((r) => httpServer.listen(0, '127.0.0.1', r));
  wsServer = await startWsServer();
});
after(async () => {
  httpServer.close();
  await wsServer.close();
});

// A program of its own for each flood, so that one's memory does not hide the other's.
async function program(t) {
  const h = startHeadless();
  t.after(async () => assert.equal(await h.close(), 0));
  await h.invoke('desktop_install_kind');
  return h;
}

test('an event stream: the transfer waits for the page, then every piece arrives in order', async (t) => {
  const h = await program(t);
  const url = `http://127.0.0.1:${httpServer.address().port}/events/flood`;
  const base = rss(h.child.pid);
  h.child.stdout.pause();
  const started = h.request('host_http_sse_start', { url, streamId: 'flood' });
  const { grown, sent } = await whileStopped(h, sseMeter, base);
  assert.ok(!sseMeter.finished, `the server gave all ${COUNT} pieces while the page read nothing`);
  assert.ok(grown < BOUND, `resident memory grew by ${(grown / MiB).toFixed(1)} MiB (bound ${BOUND / MiB} MiB)`);
  console.log(`event stream held back after ${(sent * PIECE / MiB).toFixed(1)} MiB; memory grew ${(grown / MiB).toFixed(1)} MiB`);

  h.child.stdout.resume();
  assert.equal((await started).ok, null);
  const chunks = await collect(h, 0, (e) => e.event === 'host-sse-chunk' && e.payload.streamId === 'flood',
    (e) => e.payload.done);
  assert.deepEqual(chunks.at(-1).payload, { streamId: 'flood', chunk: '', done: true, error: null });
  assert.equal(chunks.filter((e) => e.payload.done).length, 1);
  const text = chunks.map((e) => e.payload.chunk).join('');
  assert.equal(text.length, TOTAL);
  assert.ok(text === expected(), 'the pieces arrive once each and in order');
});

test('a chat socket: no further frame is read while the page is behind, then all arrive in order', async (t) => {
  const h = await program(t);
  const from = h.events.length;
  assert.equal((await h.request('kavel_ws_connect', { url: wsServer.url('/flood') })).ok, null);
  await h.waitFor((evs) => evs.slice(from).some((e) => e.event === 'kavel-ws-open'));
  const conn = await wsServer.connection('/flood');
  const meter = flowMeter();
  const base = rss(h.child.pid);
  // The server sends while its own buffer holds less than 1 MiB, as a well-behaved server would.
  (async () => {
    for (let i = 0; i < COUNT; i++) {
      while (conn.ws.bufferedAmount > MiB) {
        meter.held(true);
        await sleep(10);
      }
      meter.held(false);
      conn.ws.send(piece(i));
      meter.sent = i + 1;
      if (i % 256 === 255) await new Promise((r) => setImmediate(r));
    }
    meter.finished = true;
  })();

  h.child.stdout.pause();
  const { grown, sent } = await whileStopped(h, meter, base);
  assert.ok(!meter.finished, `the server got all ${COUNT} frames out while the page read nothing`);
  assert.ok(grown < BOUND, `resident memory grew by ${(grown / MiB).toFixed(1)} MiB (bound ${BOUND / MiB} MiB)`);
  console.log(`chat socket held back after ${(sent * PIECE / MiB).toFixed(1)} MiB; memory grew ${(grown / MiB).toFixed(1)} MiB`);

  h.child.stdout.resume();
  let n = 0;
  const messages = await collect(h, from, (e) => e.event === 'kavel-ws-message', () => ++n === COUNT);
  assert.equal(messages.length, COUNT);
  assert.ok(messages.every((e, i) => e.payload.data === piece(i)), 'the frames arrive once each and in order');
  await h.invoke('kavel_ws_disconnect');
});
