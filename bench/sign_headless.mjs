// Event signing one request at a time through tavrin-headless (identity_sign_event: the command
// layer, the identity and the signature), against nostr-tools' finalizeEvent in this process, in
// one run; then a no-op command's round trip (kavel_ws_disconnect with nothing connected) through
// the same layer. Not a test: prints numbers.
//
//   TAVRIN_HEADLESS=build/src/tavrin-headless node bench/sign_headless.mjs [events=3000]
import { createRequire } from 'node:module';
import { startHeadless } from '../test/headless/headless.mjs';

const require = createRequire(new URL('../test/peers/package.json', import.meta.url));
const { finalizeEvent, generateSecretKey } = require('nostr-tools');

const N = Number(process.argv[2] ?? 3000);
const now = () => performance.now();
const rate = (n, ms) => Math.round((n * 1000) / ms);
const event = (i) => ({ kind: 1, content: `bench ${i}`, tags: [['t', 'bench']], created_at: 1700000000 + i });

const h = startHeadless();
await h.invoke('identity_get_or_create');
// An identity file is normally old; one changed just now is read again until it has settled.
await new Promise((r) => setTimeout(r, 2500));
for (let i = 0; i < 200; i++) await h.invoke('identity_sign_event', { request: event(i) });

const sk = generateSecretKey();
for (let i = 0; i < 200; i++) finalizeEvent(event(i), sk);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const native = [], peer = [], noop = [];
for (let round = 0; round < 5; round++) {
  let t0 = now();
  for (let i = 0; i < N; i++) await h.invoke('identity_sign_event', { request: event(i) });
  native.push(rate(N, now() - t0));
  t0 = now();
  for (let i = 0; i < N; i++) finalizeEvent(event(i), sk);
  peer.push(rate(N, now() - t0));
  t0 = now();
  for (let i = 0; i < N; i++) await h.invoke('kavel_ws_disconnect');
  noop.push(rate(N, now() - t0));
}
await h.close();
const n = median(native), p = median(peer);
console.log(`signing one at a time: tavrin-headless ${n}/s, nostr-tools finalizeEvent ${p}/s, ratio ${(n / p).toFixed(2)}x`);
console.log(`no-op task command one at a time (kavel_ws_disconnect): ${median(noop)}/s`);
