// Chat socket throughput: text frames per second through tavrin-headless's command layer, in both
// directions, against a plain Node `ws` client doing the same in the same run.
//
//   TAVRIN_HEADLESS=build/src/tavrin-headless node bench/ws_throughput.mjs [frames] [bytes] [rounds=3]
//
// server -> page: the server writes N frames; timed until the N-th "kavel-ws-message" event is read.
// page -> server: N kavel_ws_send requests written at once; timed until the server has N frames.
// The plain client's figures are the same two measurements without the native side.
//
// The server (a `ws` server) runs on a thread of its own, so that neither client shares the one
// JavaScript thread with it: the plain client parses its frames there, and this script writes
// the requests and reads tavrin-headless's event and reply lines there, as a page would.
import { createRequire } from 'node:module';
import { Worker } from 'node:worker_threads';
import { startHeadless } from '../test/headless/headless.mjs';

const require = createRequire(new URL('../test/peers/package.json', import.meta.url));
const WebSocket = require('ws');

const N = Number(process.argv[2] ?? 200000);
const SIZE = Number(process.argv[3] ?? 100);
const ROUNDS = Number(process.argv[4] ?? 3);
const payloadSource = `(i) => (String(i).padStart(8, '0') + 'x'.repeat(${SIZE})).slice(0, ${Math.max(SIZE, 8)})`;
const payload = eval(payloadSource);

// The server's thread: on {path, send: n} it writes n frames to that path's connection, and it
// reports {path, received: n, last} once that connection has received the n frames it was told to
// expect ({path, expect: n}).
const server = new Worker(`
  const { parentPort, workerData } = require('node:worker_threads');
  const { WebSocketServer } = require(workerData.ws);
  const payload = ${payloadSource};
  const sockets = new Map();
  const expected = new Map();
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0, maxPayload: 64 * 1024 * 1024 }, () =>
    parentPort.postMessage({ port: wss.address().port }));
  wss.on('connection', (ws, req) => {
    const path = req.url;
    let received = 0;
    let last = '';
    sockets.set(path, ws);
    ws.on('message', (data) => {
      received++;
      const want = expected.get(path);
      if (want !== undefined && received === want) {
        last = data.toString();
        parentPort.postMessage({ path, received, last });
      }
    });
    parentPort.postMessage({ path, connected: true });
  });
  parentPort.on('message', (m) => {
    if (m.close) { for (const ws of sockets.values()) ws.terminate(); wss.close(() => process.exit(0)); return; }
    if (m.expect !== undefined) expected.set(m.path, m.expect);
    if (m.send !== undefined) {
      // Written 64 frames to a write, as a busy server's socket takes them (one frame per write
      // would make the server the slower end of either client), and only while the socket takes
      // them: once its buffer is full the server waits for it to drain. Queuing them all at once
      // instead would hold them back until every frame was made whenever the client was slower
      // for a moment, and time the server's queue rather than the client.
      const ws = sockets.get(m.path);
      let i = 0;
      const sendSome = () => {
        while (i < m.send) {
          ws._socket.cork();
          for (const end = Math.min(i + 64, m.send); i < end; i++) ws.send(payload(i));
          ws._socket.uncork();
          if (ws._socket.writableNeedDrain) {
            ws._socket.once('drain', sendSome);
            return;
          }
        }
      };
      sendSome();
    }
  });
`, { eval: true, workerData: { ws: require.resolve('ws') } });

const listeners = new Set();
server.on('message', (m) => { for (const l of [...listeners]) l(m); });
const fromServer = (pred) => new Promise((resolve) => {
  const l = (m) => { if (pred(m)) { listeners.delete(l); resolve(m); } };
  listeners.add(l);
});
const { port } = await fromServer((m) => m.port);
const url = (path) => `ws://127.0.0.1:${port}${path}`;
const rate = (n, ms) => Math.round((n * 1000) / ms);
const now = () => performance.now();

// The server has taken n frames on `path`, the last one checked.
async function serverReceived(path, n) {
  const m = await fromServer((x) => x.path === path && x.received === n);
  if (m.last !== payload(n - 1)) throw new Error('frames out of order');
}

async function nativeRun(round) {
  const h = startHeadless();
  const path = `/bench-native-${round}`;
  const connected = fromServer((m) => m.path === path && m.connected);
  await h.invoke('kavel_ws_connect', { url: url(path) });
  await h.waitFor((ev) => ev.some((e) => e.event === 'kavel-ws-open'));
  await connected;

  // server -> page
  let t0 = now();
  const base = h.events.length;
  server.postMessage({ path, send: N });
  await h.waitFor((ev) => ev.length - base >= N, 120000);
  const down = now() - t0;

  // page -> server
  server.postMessage({ path, expect: N });
  t0 = now();
  const received = serverReceived(path, N);
  const replies = [];
  for (let i = 0; i < N; i++) replies.push(h.request('kavel_ws_send', { message: payload(i) }));
  await received;
  const up = now() - t0;
  for (const r of await Promise.all(replies)) if (r.err) throw new Error(r.err);

  await h.invoke('kavel_ws_disconnect');
  await h.close();
  return { down, up };
}

async function plainRun(round) {
  const path = `/bench-plain-${round}`;
  const connected = fromServer((m) => m.path === path && m.connected);
  const client = new WebSocket(url(path));
  await new Promise((resolve, reject) => { client.once('open', resolve); client.once('error', reject); });
  await connected;

  let t0 = now();
  let got = 0;
  const done = new Promise((resolve) => client.on('message', () => { if (++got === N) resolve(); }));
  server.postMessage({ path, send: N });
  await done;
  const down = now() - t0;

  server.postMessage({ path, expect: N });
  t0 = now();
  const received = serverReceived(path, N);
  for (let i = 0; i < N; i++) client.send(payload(i));
  await received;
  const up = now() - t0;
  client.close();
  return { down, up };
}

// The ceiling the command layer itself sets on page -> server: the same requests answered at once
// ("community chat not connected"), with no socket behind them.
async function commandLayerRun() {
  const h = startHeadless();
  await h.invoke('kavel_ws_disconnect');
  const t0 = now();
  const replies = [];
  for (let i = 0; i < N; i++) replies.push(h.request('kavel_ws_send', { message: payload(i) }));
  await Promise.all(replies);
  const ms = now() - t0;
  await h.close();
  return ms;
}

const best = (runs, k) => Math.min(...runs.map((r) => r[k]));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const native = [];
const plain = [];
const refused = [];
for (let round = 0; round < ROUNDS; round++) {
  plain.push(await plainRun(round));
  native.push(await nativeRun(round));
  refused.push(await commandLayerRun());
}
for (const [label, pick] of [['best', best], ['median', (runs, k) => median(runs.map((r) => r[k]))]]) {
  const rows = [
    ['server -> page', rate(N, pick(native, 'down')), rate(N, pick(plain, 'down'))],
    ['page -> server', rate(N, pick(native, 'up')), rate(N, pick(plain, 'up'))],
  ];
  console.log(`${N} text frames of ${SIZE} bytes, ${label} of ${ROUNDS} alternating runs (frames per second)`);
  console.log('direction        native   plain ws   native/plain');
  for (const [name, n, p] of rows) {
    console.log(`${name.padEnd(15)} ${String(n).padStart(8)} ${String(p).padStart(10)}   ${(n / p).toFixed(2)}`);
  }
}
// Each round's own ratio: a busy moment of the machine lands on both runs of a round.
const pairs = (k) => median(native.map((r, i) => plain[i][k] / r[k])).toFixed(2);
console.log(`median of the rounds' own ratios (native/plain): server -> page ${pairs('down')}, page -> server ${pairs('up')}`);
console.log(`command layer alone (kavel_ws_send answered at once): ${rate(N, Math.min(...refused))} requests per second`);
server.postMessage({ close: true });
