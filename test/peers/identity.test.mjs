// Events signed by tavrin-headless, checked by nostr-tools (id and signature) and by
// @noble/curves (the same BIP-340 signature with 32 zero bytes of auxiliary data).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { getEventHash, getPublicKey, verifyEvent } from 'nostr-tools';
import { schnorr } from '@noble/curves/secp256k1.js';
import { bytesToHex, hexToBytes, randomBytes } from '@noble/hashes/utils.js';
import { startHeadless } from '../headless/headless.mjs';

const controls = Array.from({ length: 32 }, (_, i) => String.fromCharCode(i)).join('');
const AWKWARD = [
  { kind: 1, content: '', tags: [] },
  { kind: 1, content: 'quotes " and \\ backslashes \\" and /solidus/', tags: [['e', '"\\']] },
  { kind: 1, content: controls + '\u007f', tags: [[controls]] },
  { kind: 1, content: 'line\u2028separator\u2029paragraph', tags: [['t', '\u2028']] },
  { kind: 1, content: 'emoji 🔐🏳️‍🌈 and ünïcödé, 𝄞, 中文', tags: [['emoji', '😀', 'https://x/😀.png']] },
  { kind: 65535, content: 'x'.repeat(70000), tags: [] },
  { kind: 0, content: '{"name":"n"}', tags: [[], [''], ['p', 'a'.repeat(64), 'wss://relay.example', 'mention']] },
  { kind: 30023, content: 'long tags', tags: Array.from({ length: 200 }, (_, i) => ['t', 'tag-' + i + '-' + 'z'.repeat(i)]) },
  { kind: 1, content: 'max time', tags: [], created_at: 4102444800 },
  { kind: 1, content: 'zero time', tags: [], created_at: 0 },
];

let root;
let h;
let secret;
before(() => {
  root = mkdtempSync(join(tmpdir(), 'tavrin-identity-peers-'));
  const dataDir = join(root, 'data');
  mkdirSync(dataDir);
  // A plain-form identity whose secret the independent signer can use as well.
  secret = randomBytes(32);
  writeFileSync(join(dataDir, 'identity.json'),
    JSON.stringify({ secret_key_hex: bytesToHex(secret), public_key_hex: '' }, null, 2));
  h = startHeadless({ dataDir, args: ['--identity-key-store', 'key-file', '--identity-key-file', join(root, 'key')] });
});
after(async () => {
  await h.close();
  rmSync(root, { recursive: true, force: true });
});

test('nostr-tools verifies every event, and @noble/curves signs identically', async () => {
  const pubkey = getPublicKey(secret);
  assert.equal((await h.invoke('identity_get_or_create')).public_key, pubkey);
  for (const req of AWKWARD) {
    const request = { created_at: 1700000000, ...req };
    const ev = await h.invoke('identity_sign_event', { request });
    const label = JSON.stringify(req).slice(0, 80);
    assert.equal(ev.pubkey, pubkey, label);
    assert.equal(ev.content, request.content, label);
    assert.deepEqual(ev.tags, request.tags, label);
    assert.equal(ev.created_at, request.created_at, label);
    assert.equal(ev.id, getEventHash(ev), label);
    assert.equal(verifyEvent({ ...ev }), true, label);
    const expected = bytesToHex(schnorr.sign(hexToBytes(ev.id), secret, new Uint8Array(32)));
    assert.equal(ev.sig, expected, label);
  }
});

test('a changed event no longer verifies', async () => {
  const ev = await h.invoke('identity_sign_event', { request: { kind: 1, content: 'a', tags: [] } });
  assert.equal(verifyEvent({ ...ev }), true);
  assert.equal(verifyEvent({ ...ev, content: 'b' }), false);
});
