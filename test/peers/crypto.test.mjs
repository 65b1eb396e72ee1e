// Our NIP-44 v2, bech32 keys and BIP-340 signatures against nostr-tools and @noble/curves, and our
// lossy UTF-8 decoding and base64 against Node's TextDecoder and Buffer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { generateSecretKey, getPublicKey, nip19, nip44 } from 'nostr-tools';
import { schnorr } from '@noble/curves/secp256k1.js';
import { bytesToHex, hexToBytes, randomBytes } from '@noble/hashes/utils.js';
import { startProbe } from './lib/probe.mjs';

let probe;
before(() => {
  probe = startProbe('TAVRIN_CRYPTO_PROBE');
});
after(() => probe.close());

const PLAINTEXTS = [
  'a',
  'hello, phone',
  '{"type":"offer","session_id":"00","version":1}',
  'emoji 🔐 and ünïcödé and a line\nbreak',
  'x'.repeat(32),
  'x'.repeat(33),
  'y'.repeat(1000),
  'z'.repeat(65535),
];

test('conversation keys agree in both directions', async () => {
  for (let i = 0; i < 10; i++) {
    const a = generateSecretKey();
    const b = generateSecretKey();
    const theirs = bytesToHex(nip44.getConversationKey(a, getPublicKey(b)));
    const ours = await probe.call({ op: 'conversation_key', sec: bytesToHex(a), pub: getPublicKey(b) });
    const oursBack = await probe.call({ op: 'conversation_key', sec: bytesToHex(b), pub: getPublicKey(a) });
    assert.equal(ours.key, theirs);
    assert.equal(oursBack.key, theirs);
  }
});

test('our NIP-44 payloads decrypt with nostr-tools, and theirs with ours', async () => {
  const a = generateSecretKey();
  const b = generateSecretKey();
  const key = nip44.getConversationKey(a, getPublicKey(b));
  const keyHex = bytesToHex(key);
  for (const plaintext of PLAINTEXTS) {
    const { payload } = await probe.call({ op: 'encrypt', key: keyHex, plaintext });
    assert.equal(nip44.decrypt(payload, key), plaintext);

    const theirs = nip44.encrypt(plaintext, key);
    const back = await probe.call({ op: 'decrypt', key: keyHex, payload: theirs });
    assert.equal(back.plaintext, plaintext);
  }
});

test('with the same nonce both give the same payload', async () => {
  const key = randomBytes(32);
  for (const plaintext of PLAINTEXTS.slice(0, 5)) {
    const nonce = randomBytes(32);
    const theirs = nip44.encrypt(plaintext, key, nonce);
    const { payload } = await probe.call({ op: 'encrypt', key: bytesToHex(key), plaintext, nonce: bytesToHex(nonce) });
    assert.equal(payload, theirs);
  }
});

test('a payload changed in one character is refused by both', async () => {
  const key = randomBytes(32);
  const payload = nip44.encrypt('secret', key);
  const i = 50;
  const changed = payload.slice(0, i) + (payload[i] === 'A' ? 'B' : 'A') + payload.slice(i + 1);
  assert.throws(() => nip44.decrypt(changed, key), /invalid MAC/);
  const answer = await probe.raw({ op: 'decrypt', key: bytesToHex(key), payload: changed });
  assert.deepEqual(answer, { ok: false, error: 'invalid MAC' });
});

test('npub and nsec texts match nip19 both ways', async () => {
  for (let i = 0; i < 20; i++) {
    const sk = generateSecretKey();
    const pk = getPublicKey(sk);
    const npub = await probe.call({ op: 'npub_encode', pub: pk });
    const nsec = await probe.call({ op: 'nsec_encode', sec: bytesToHex(sk) });
    assert.equal(npub.text, nip19.npubEncode(pk));
    assert.equal(nsec.text, nip19.nsecEncode(sk));
    assert.equal((await probe.call({ op: 'npub_decode', text: nip19.npubEncode(pk) })).pub, pk);
    assert.equal((await probe.call({ op: 'nsec_decode', text: nip19.nsecEncode(sk) })).sec, bytesToHex(sk));
  }
  // A text with one character changed is refused by both.
  const npub = nip19.npubEncode(getPublicKey(generateSecretKey()));
  const broken = npub.slice(0, 10) + (npub[10] === 'q' ? 'p' : 'q') + npub.slice(11);
  assert.throws(() => nip19.decode(broken));
  const answer = await probe.raw({ op: 'npub_decode', text: broken });
  assert.equal(answer.ok, false);
  assert.equal(answer.error, 'invalid bech32: invalid checksum');
});

test('BIP-340: our signatures verify with noble, and with zero aux data both sign alike', async () => {
  for (let i = 0; i < 10; i++) {
    const sk = generateSecretKey();
    const msg = randomBytes(32);
    const { sig } = await probe.call({ op: 'sign', sec: bytesToHex(sk), msg: bytesToHex(msg) });
    assert.ok(schnorr.verify(hexToBytes(sig), msg, schnorr.getPublicKey(sk)));
    assert.equal(sig, bytesToHex(schnorr.sign(msg, sk, new Uint8Array(32))));
    const theirs = schnorr.sign(msg, sk, randomBytes(32));
    const { valid } = await probe.call({ op: 'verify', pub: getPublicKey(sk), msg: bytesToHex(msg), sig: bytesToHex(theirs) });
    assert.equal(valid, true);
  }
});

test('BIP-340: the vector file agrees with noble', () => {
  const rows = JSON.parse(readFileSync(join(process.env.TAVRIN_SOURCE_DIR, 'test/vectors/bip340-test-vectors.json'), 'utf8'));
  assert.equal(rows.length, 15);
  for (const [i, r] of rows.entries()) {
    let valid;
    try {
      valid = schnorr.verify(hexToBytes(r.sig), hexToBytes(r.m), hexToBytes(r.pk));
    } catch {
      valid = false;
    }
    assert.equal(valid, r.result, `row ${i}`);
    if (r.d) assert.equal(bytesToHex(schnorr.sign(hexToBytes(r.m), hexToBytes(r.d), hexToBytes(r.aux))), r.sig.toLowerCase(), `row ${i}`);
  }
});

// Random byte strings that favour the bytes around UTF-8's boundaries.
function randomMessyBytes(len) {
  const pool = [0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff];
  const r = randomBytes(len * 2);
  const out = new Uint8Array(len);
  for (let i = 0; i < len; i++) out[i] = r[2 * i] & 1 ? pool[r[2 * i + 1] % pool.length] : r[2 * i + 1];
  return out;
}

test('lossy UTF-8 decoding matches TextDecoder', async () => {
  const decoder = new TextDecoder();
  for (let i = 0; i < 400; i++) {
    const bytes = randomMessyBytes(1 + (i % 40));
    const { text } = await probe.call({ op: 'utf8_lossy', bytes: bytesToHex(bytes) });
    assert.equal(text, decoder.decode(bytes), bytesToHex(bytes));
  }
});

test('base64 matches Buffer for every tail length', async () => {
  for (let len = 0; len < 70; len++) {
    const bytes = randomBytes(len);
    const expected = Buffer.from(bytes).toString('base64');
    assert.equal((await probe.call({ op: 'base64_encode', bytes: bytesToHex(bytes) })).text, expected);
    assert.equal((await probe.call({ op: 'base64_decode', text: expected })).bytes, bytesToHex(bytes));
  }
});
