// Chat socket throughput: text frames per second through tavrin-headless's command layer, in both
// directions, against a plain Node `ws` client doing the same in the same run.
//
//   TAVRIN_HEADLESS=build/src/tavrin-headless node bench/ws_throughput.mjs [frames] [bytes] [rounds=3]
//
// server -> page: the server writes N frames; timed until the N-th "kavel-ws-message" event is read.
// page -> server: N kavel_ws_send requests written at once; timed until the server has N frames.
// The plain client's figures are the same two measurements without the native side.
import { createRequire } from 'node:module';
import { startHeadless } from '../test/headless/headless.mjs';
import { startWsServer } from '../test/headless/kavel_ws_server.mjs';

const require = createRequire(new URL('../test/peers/package.json', import.meta.url));
const WebSocket = require('ws');

const N = Number(process.argv[2] ?? 20000);
const SIZE = Number(process.argv[3] ?? 100);
const ROUNDS = Number(process.argv[4] ?? 3);
const payload = (i) => (String(i).padStart(8, '0') + 'x'.repeat(SIZE)).slice(0, Math.max(SIZE, 8));

const server = await startWsServer();
const rate = (n, ms) => Math.round((n * 1000) / ms);
const now = () => performance.now();

async function nativeRun(round) {
  const h = startHeadless();
  const from = h.events.length;
  const path = `/bench-native-${round}`;
  await h.invoke('kavel_ws_connect', { url: server.url(path) });
  await h.waitFor((ev) => ev.slice(from).some((e) => e.event === 'kavel-ws-open'));
  const conn = await server.connection(path);

  // server -> page
  let t0 = now();
  const base = h.events.length;
  for (let i = 0; i < N; i++) conn.ws.send(payload(i));
  await h.waitFor((ev) => ev.length - base >= N, 120000);
  const down = now() - t0;

  // page -> server
  t0 = now();
  const replies = [];
  for (let i = 0; i < N; i++) replies.push(h.request('kavel_ws_send', { message: payload(i) }));
  await server.until(() => conn.received.length >= N, 120000, 'frames at the server');
  const up = now() - t0;
  for (const r of await Promise.all(replies)) if (r.err) throw new Error(r.err);
  if (conn.received[N - 1] !== payload(N - 1)) throw new Error('frames out of order');

  await h.invoke('kavel_ws_disconnect');
  await h.close();
  return { down, up };
}

async function plainRun(round) {
  const path = `/bench-plain-${round}`;
  const client = new WebSocket(server.url(path));
  await new Promise((resolve, reject) => { client.once('open', resolve); client.once('error', reject); });
  const conn = await server.connection(path);

  let t0 = now();
  let got = 0;
  const done = new Promise((resolve) => client.on('message', () => { if (++got === N) resolve(); }));
  for (let i = 0; i < N; i++) conn.ws.send(payload(i));
  await done;
  const down = now() - t0;

  t0 = now();
  for (let i = 0; i < N; i++) client.send(payload(i));
  await server.until(() => conn.received.length >= N, 120000, 'frames at the server');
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
const median = (runs, k) => runs.map((r) => r[k]).sort((a, b) => a - b)[Math.floor(runs.length / 2)];
const native = [];
const plain = [];
const refused = [];
for (let round = 0; round < ROUNDS; round++) {
  plain.push(await plainRun(round));
  native.push(await nativeRun(round));
  refused.push(await commandLayerRun());
}
for (const [label, pick] of [['best', best], ['median', median]]) {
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
console.log(`command layer alone (kavel_ws_send answered at once): ${rate(N, Math.min(...refused))} requests per second`);
await server.close();
