// Requests per second and added latency of host_http_request through the command layer
// (tavrin-headless), against the same requests made by the curl command-line tool, in one run
// against one local server; then the throughput of one event stream (host_http_sse_start, the body
// written in 1 KiB pieces) against curl reading the same body. Not a test: prints numbers.
//
// The event stream's server runs on a thread of its own, so that neither reader shares a thread
// with it: curl reads in a process of its own, and this script reads tavrin-headless's event
// lines (splitting them itself and parsing each, the least a page does with an event) where the
// server would otherwise compete with it for the one JavaScript thread.
//
//   node bench/http_bench.mjs build/src/tavrin-headless [requests=2000] [concurrency=16] [stream MiB=64] [rounds=3]
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import http from 'node:http';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Worker } from 'node:worker_threads';

const [headlessPath, nArg, cArg, mibArg, roundsArg] = process.argv.slice(2);
if (!headlessPath) {
  console.error('usage: node bench/http_bench.mjs <tavrin-headless> [requests] [concurrency]');
  process.exit(2);
}
const N = Number(nArg ?? 2000);
const C = Number(cArg ?? 16);
const STREAM_BYTES = Number(mibArg ?? 64) * 1024 * 1024;
const ROUNDS = Number(roundsArg ?? 3);
const body = 'x'.repeat(1024);
const server = http.createServer((req, res) => {
  res.setHeader('Content-Type', 'text/plain');
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
// The event stream: STREAM_BYTES in 1 KiB writes, as fast as the reader takes them.
const streamServer = new Worker(`
  const http = require('node:http');
  const { parentPort, workerData } = require('node:worker_threads');
  const piece = Buffer.from('data: ' + 'y'.repeat(1016) + '\\n\\n');
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/event-stream' });
    let left = workerData / piece.length;
    const pump = () => {
      while (left > 0) {
        left--;
        if (!res.write(piece)) return res.once('drain', pump);
      }
      res.end();
    };
    pump();
  });
  server.listen(0, '127.0.0.1', () => parentPort.postMessage(server.address().port));
  parentPort.on('message', () => server.close(() => process.exit(0)));
`, { eval: true, workerData: STREAM_BYTES });
const streamPort = await new Promise((r) => streamServer.once('message', r));
const url = `http://127.0.0.1:${server.address().port}/api/bench`;

const child = spawn(headlessPath, ['--data-dir', join(mkdtempSync(join(tmpdir(), 'tavrin-bench-')), 'data')], {
  env: { ...process.env, PLATFORM_SKIP_HARNESS_SPAWN: '1' },
  stdio: ['pipe', 'pipe', 'ignore'],
});
const pending = new Map();
let onEvent = () => {};
const onLine = (l) => {
  const m = JSON.parse(l);
  if ('event' in m) return onEvent(m);
  pending.get(m.id)?.(m);
  pending.delete(m.id);
};
let rest = '';
child.stdout.setEncoding('utf8');
child.stdout.on('data', (text) => {
  let at = 0;
  for (let nl = text.indexOf('\n'); nl >= 0; nl = text.indexOf('\n', at)) {
    onLine(rest + text.slice(at, nl));
    rest = '';
    at = nl + 1;
  }
  rest += text.slice(at);
});
let nextId = 1;
const request = () => {
  const id = nextId++;
  child.stdin.write(JSON.stringify({ id, cmd: 'host_http_request', args: { request: { method: 'GET', url, headers: {} } } }) + '\n');
  return new Promise((r) => pending.set(id, r));
};

async function measure(label, one, n, concurrency) {
  const lat = [];
  let done = 0;
  const t0 = process.hrtime.bigint();
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (done < n) {
      done++;
      const s = process.hrtime.bigint();
      await one();
      lat.push(Number(process.hrtime.bigint() - s) / 1e6);
    }
  }));
  const secs = Number(process.hrtime.bigint() - t0) / 1e9;
  lat.sort((a, b) => a - b);
  const q = (p) => lat[Math.min(lat.length - 1, Math.floor(p * lat.length))].toFixed(3);
  console.log(`${label}: ${(n / secs).toFixed(0)} req/s, latency p50 ${q(0.5)} ms, p99 ${q(0.99)} ms`);
  return n / secs;
}

await measure('warm-up', request, 200, 4);

// curl: one process, every request on a fresh connection, sequential then parallel.
// The server runs in this process, so curl must run without blocking its event loop.
async function curlRun(n, parallel) {
  const args = ['-s', '-o', '/dev/null', '-H', 'Connection: close'];
  if (parallel) args.push('--parallel', '--parallel-max', String(C));
  for (let i = 0; i < n; i++) args.push(url);
  const t0 = process.hrtime.bigint();
  await promisify(execFile)('curl', args, { maxBuffer: 1 << 26 });
  return n / (Number(process.hrtime.bigint() - t0) / 1e9);
}
// Alternating rounds, each figure the median of its rounds.
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const runs = { oursSeq: [], oursPar: [], curlSeq: [], curlPar: [] };
for (let r = 0; r < ROUNDS; r++) {
  runs.oursSeq.push(await measure(`tavrin-headless, 1 at a time`, request, Math.min(N, 500), 1));
  runs.curlSeq.push(await curlRun(Math.min(N, 500), false));
  console.log(`curl, 1 at a time: ${runs.curlSeq.at(-1).toFixed(0)} req/s`);
  runs.oursPar.push(await measure(`tavrin-headless, ${C} at a time`, request, N, C));
  runs.curlPar.push(await curlRun(N, true));
  console.log(`curl, ${C} at a time: ${runs.curlPar.at(-1).toFixed(0)} req/s`);
}
const [oursSeq, oursPar, curlSeq, curlPar] = [runs.oursSeq, runs.oursPar, runs.curlSeq, runs.curlPar].map(median);
console.log(`median of ${ROUNDS} alternating rounds: tavrin-headless ${oursSeq.toFixed(0)} / ${oursPar.toFixed(0)} req/s, curl ${curlSeq.toFixed(0)} / ${curlPar.toFixed(0)} req/s (1 / ${C} at a time)`);
console.log(`ratio (ours / curl): sequential ${(oursSeq / curlSeq).toFixed(2)}, parallel ${(oursPar / curlPar).toFixed(2)}`);

// One event stream, server -> page: the bytes of the chunk texts per second until the final event.
const streamUrl = `http://127.0.0.1:${streamPort}/events`;
let streamRound = 0;
async function nativeStream() {
  const id = 'bench' + streamRound++;
  let bytes = 0;
  const t0 = process.hrtime.bigint();
  const ended = new Promise((resolve, reject) => {
    onEvent = (m) => {
      if (m.event !== 'host-sse-chunk' || m.payload.streamId !== id) return;
      bytes += m.payload.chunk.length;
      if (m.payload.error) reject(new Error(m.payload.error));
      else if (m.payload.done) resolve();
    };
  });
  child.stdin.write(JSON.stringify({ id: nextId++, cmd: 'host_http_sse_start', args: { url: streamUrl, streamId: id } }) + '\n');
  await ended;
  if (bytes !== STREAM_BYTES) throw new Error(`stream: ${bytes} of ${STREAM_BYTES} bytes`);
  return STREAM_BYTES / (Number(process.hrtime.bigint() - t0) / 1e9);
}
async function curlStream() {
  const t0 = process.hrtime.bigint();
  await promisify(execFile)('curl', ['-s', '-N', '-o', '/dev/null', streamUrl]);
  return STREAM_BYTES / (Number(process.hrtime.bigint() - t0) / 1e9);
}
const mib = (r) => (r / (1024 * 1024)).toFixed(1);
let oursStream = 0;
let curlStreamRate = 0;
const pairs = [];
// One untimed stream of each first: the first tens of MiB through this process (its server's
// writes, its reader's parsing) run while its JavaScript is still being compiled and its heap
// grows, and the rounds would charge that to the reader that happens to go first.
await nativeStream();
await curlStream();
for (let i = 0; i < Math.max(ROUNDS, 3); i++) {
  const ours = await nativeStream();
  const theirs = await curlStream();
  oursStream = Math.max(oursStream, ours);
  curlStreamRate = Math.max(curlStreamRate, theirs);
  pairs.push(ours / theirs);
}
console.log(`event stream of ${STREAM_BYTES / (1024 * 1024)} MiB in 1 KiB pieces, best of ${pairs.length} alternating rounds: tavrin-headless ${mib(oursStream)} MiB/s, curl ${mib(curlStreamRate)} MiB/s, ratio ${(oursStream / curlStreamRate).toFixed(2)}; median of the rounds' ratios ${median(pairs).toFixed(2)}`);
child.stdin.end();
server.close();
streamServer.postMessage('close');
