// Signing one event at a time: identity_sign_event through tavrin-headless's command layer (each
// request waits for the reply of the one before), against nostr-tools' finalizeEvent in this
// process, in alternating rounds of one run. Not a test: prints numbers.
//
//   TAVRIN_HEADLESS=build/src/tavrin-headless node bench/sign_bench.mjs [events=2000] [rounds=5]
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHeadless } from '../test/headless/headless.mjs';

const require = createRequire(new URL('../test/peers/package.json', import.meta.url));
const { finalizeEvent, generateSecretKey } = require('nostr-tools');

const N = Number(process.argv[2] ?? 2000);
const ROUNDS = Number(process.argv[3] ?? 5);
const root = mkdtempSync(join(tmpdir(), 'tavrin-bench-sign-'));
const h = startHeadless({
  dataDir: join(root, 'data'),
  args: ['--identity-key-store', 'key-file', '--identity-key-file', join(root, 'state', 'key')],
});
await h.invoke('identity_get_or_create');
// An identity file is normally old: one changed within the last two seconds is read again on
// every call, and only then kept in memory.
await new Promise((r) => setTimeout(r, 2500));
const request = (i) => ({ request: { kind: 1, content: `bench event ${i}`, tags: [['t', 'bench']] } });

async function native() {
  const t0 = performance.now();
  for (let i = 0; i < N; i++) {
    const r = await h.request('identity_sign_event', request(i));
    if (r.err) throw new Error(r.err);
  }
  return (N * 1000) / (performance.now() - t0);
}

const sk = generateSecretKey();
function peer() {
  const t0 = performance.now();
  for (let i = 0; i < N; i++) {
    finalizeEvent({ kind: 1, created_at: Math.floor(Date.now() / 1000), content: `bench event ${i}`, tags: [['t', 'bench']] }, sk);
  }
  return (N * 1000) / (performance.now() - t0);
}

await native();
peer();
const ours = [];
const theirs = [];
for (let r = 0; r < ROUNDS; r++) {
  ours.push(await native());
  theirs.push(peer());
}
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const o = median(ours);
const p = median(theirs);
console.log(`${N} events signed one at a time, median of ${ROUNDS} alternating rounds (events per second)`);
console.log(`tavrin-headless identity_sign_event: ${o.toFixed(0)}/s (${(1e6 / o).toFixed(1)} µs each)`);
console.log(`nostr-tools finalizeEvent in-process: ${p.toFixed(0)}/s (${(1e6 / p).toFixed(1)} µs each)`);
console.log(`ratio (ours / finalizeEvent): ${(o / p).toFixed(2)}`);
await h.close();
rmSync(root, { recursive: true, force: true });
