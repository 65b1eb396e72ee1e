#!/usr/bin/env node
// How the test tenant holds up under the volumes browser tests can reach:
//   history: 50,000 stored events, how long a 200-event history request takes to its EOSE;
//   fan-out: 1,000 events a second to 50 subscriptions, how far delivery falls behind.
// The tenant runs in its own process (main.mjs), the clients here, as in a browser test run.
//
//   node test/tenant/bench.mjs [--events 50000] [--requests 200] [--subscriptions 50] [--rate 1000] [--seconds 5]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createRequire } from 'node:module';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { connectTenantHost } from './client.mjs';
import { newSecretKey, sign } from './lib/keys.mjs';

const require = createRequire(import.meta.url);
const WebSocket = require('ws');

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), Number(all[i + 1])]] : pairs), []),
);
const EVENTS = args.events ?? 50_000;
const REQUESTS = args.requests ?? 200;
const SUBSCRIPTIONS = args.subscriptions ?? 50;
const RATE = args.rate ?? 1000;
const SECONDS = args.seconds ?? 5;
const CHANNELS = 10;
const SEED_BATCH = 10_000;

const ms = (x) => `${x.toFixed(2)} ms`;
function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { n: s.length, median: at(0.5), p95: at(0.95), p99: at(0.99), max: s[s.length - 1] };
}

async function startHost() {
  const main = fileURLToPath(new URL('./main.mjs', import.meta.url));
  const child = spawn(process.execPath, [main], { stdio: ['pipe', 'pipe', 'inherit'] });
  const [line] = await once(readline.createInterface({ input: child.stdout }), 'line');
  const { control } = JSON.parse(line);
  return {
    client: connectTenantHost(control),
    async stop() {
      child.stdin.end();
      await once(child, 'exit');
    },
  };
}

// A logged-in socket whose frames go to `onFrame(text)`.
async function loggedInSocket(tenant, onFrame = () => {}) {
  const secret = newSecretKey();
  const ws = new WebSocket(tenant.url);
  // Frames wait in a queue until read, so none is lost between two reads.
  const queue = [];
  let waiter = null;
  ws.on('message', (data) => {
    const text = data.toString();
    onFrame(text);
    if (waiter) {
      const w = waiter;
      waiter = null;
      w(text);
    } else if (reading) queue.push(text);
  });
  let reading = true;
  const nextText = () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((resolve) => (waiter = resolve)));
  await once(ws, 'open');
  let challenge;
  while (!challenge) {
    const f = JSON.parse(await nextText());
    if (f[0] === 'AUTH') challenge = f[1];
  }
  const login = sign({ kind: 22242, tags: [['relay', tenant.url], ['challenge', challenge]] }, secret);
  ws.send(JSON.stringify(['AUTH', login]));
  for (;;) {
    const f = JSON.parse(await nextText());
    if (f[0] === 'OK' && f[1] === login.id) {
      if (!f[2]) throw new Error(`login refused: ${f[3]}`);
      break;
    }
  }
  return {
    ws,
    nextText,
    // A socket that only counts frames (onFrame) keeps no queue.
    stopReading() {
      reading = false;
      queue.length = 0;
    },
  };
}

async function history(host) {
  const tenant = await host.client.createTenant();
  const author = newSecretKey();
  const base = Math.floor(Date.now() / 1000) - EVENTS;
  let t = performance.now();
  const events = [];
  for (let i = 0; i < EVENTS; i++) {
    const kind = i % 10 === 0 ? 7 : 9;
    events.push(sign({ kind, content: `m${i}`, tags: [['h', `ch${i % CHANNELS}`]], created_at: base + i }, author));
  }
  const signMs = performance.now() - t;
  t = performance.now();
  for (let i = 0; i < events.length; i += SEED_BATCH) await tenant.seed({ events: events.slice(i, i + SEED_BATCH) });
  const seedMs = performance.now() - t;

  const { ws, nextText } = await loggedInSocket(tenant);
  const times = [];
  for (let i = 0; i < REQUESTS; i++) {
    const sub = `platform-messages:ch${i % CHANNELS}`;
    const started = performance.now();
    ws.send(JSON.stringify(['REQ', sub, { kinds: [9, 7, 5, 40003, 20009], '#h': [`ch${i % CHANNELS}`], limit: 200 }]));
    let got = 0;
    for (;;) {
      const text = await nextText();
      if (text.startsWith('["EVENT"')) got++;
      else if (text.startsWith('["EOSE"')) break;
    }
    times.push(performance.now() - started);
    if (got !== 200) throw new Error(`history request gave ${got} events`);
    ws.send(JSON.stringify(['CLOSE', sub]));
  }
  ws.close();
  await tenant.close();
  return { signMs, seedMs, latency: stats(times) };
}

async function fanOut(host) {
  const tenant = await host.client.createTenant();
  const total = RATE * SECONDS;
  const arrivals = Array.from({ length: SUBSCRIPTIONS }, () => new Float64Array(total).fill(NaN));
  const sockets = [];
  for (let s = 0; s < SUBSCRIPTIONS; s++) {
    const seen = arrivals[s];
    const socket = await loggedInSocket(tenant, (text) => {
      if (!text.startsWith('["EVENT"')) return;
      const i = Number(/"content":"f(\d+)"/.exec(text)[1]);
      seen[i] = Date.now();
    });
    socket.stopReading();
    socket.ws.send(JSON.stringify(['REQ', `platform-messages:g`, { kinds: [9], '#h': ['g'], limit: 0 }]));
    sockets.push(socket);
  }
  await tenant.frames({ dir: 'out', type: 'EOSE', count: SUBSCRIPTIONS, timeoutMs: 10_000 });
  const author = newSecretKey();
  const events = Array.from({ length: total }, (_, i) => sign({ kind: 9, content: `f${i}`, tags: [['h', 'g']] }, author));

  const flood = await tenant.flood({ events, perSecond: RATE });
  // Let the last frames arrive.
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline && arrivals.some((a) => Number.isNaN(a[total - 1]))) await new Promise((r) => setTimeout(r, 20));
  const lags = [];
  const bySecond = Array.from({ length: SECONDS }, () => []);
  let missing = 0;
  for (const a of arrivals) {
    for (let i = 0; i < total; i++) {
      if (Number.isNaN(a[i])) {
        missing++;
        continue;
      }
      const lag = Math.max(0, a[i] - (flood.startedAt + (i * 1000) / RATE));
      lags.push(lag);
      bySecond[Math.floor(i / RATE)].push(lag);
    }
  }
  const lastArrival = Math.max(...arrivals.map((a) => a[total - 1]));
  for (const s of sockets) s.ws.close();
  await tenant.close();
  return {
    flood,
    frames: SUBSCRIPTIONS * total,
    missing,
    lag: stats(lags),
    perSecond: bySecond.map((l) => stats(l).p99),
    behindAtEnd: lastArrival - (flood.startedAt + flood.ms),
  };
}

const host = await startHost();
try {
  const h = await history(host);
  console.log(`history: ${EVENTS} stored events in ${CHANNELS} channels (signed in ${(h.signMs / 1000).toFixed(1)} s, seeded in ${(h.seedMs / 1000).toFixed(1)} s)`);
  console.log(`  REQ of 200 events to EOSE, ${h.latency.n} requests: median ${ms(h.latency.median)}, p95 ${ms(h.latency.p95)}, max ${ms(h.latency.max)}`);
  const f = await fanOut(host);
  console.log(`fan-out: ${RATE} events/s for ${SECONDS} s to ${SUBSCRIPTIONS} subscriptions (${f.frames} frames, ${f.missing} missing; the flood took ${f.flood.ms} ms)`);
  console.log(`  delivery behind schedule: median ${ms(f.lag.median)}, p99 ${ms(f.lag.p99)}, max ${ms(f.lag.max)}; last frame ${ms(f.behindAtEnd)} after the last send`);
  console.log(`  p99 behind schedule in each second: ${f.perSecond.map(ms).join(', ')}`);
} finally {
  await host.stop();
}
