// The pairing's golden vectors, computed here independently of the native code with
// @noble/hashes, @noble/curves and nostr-tools. `node pairing-golden.mjs --write` writes
// test/vectors/pairing-golden.json; pairing.test.mjs checks that the file still matches this
// computation, and the native unit tests check the native code against the file.
//
// Sealed events have every random input fixed: the NIP-44 nonce, the 64-bit draw whose value
// modulo 31 is subtracted from the clock for created_at, and the BIP-340 auxiliary data (signed
// with @noble/curves' schnorr, since nostr-tools' finalizeEvent signs with random auxiliary data).
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { hkdf } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, hexToBytes, utf8ToBytes, concatBytes } from '@noble/hashes/utils.js';
import { schnorr, secp256k1 } from '@noble/curves/secp256k1.js';
import { getEventHash, verifyEvent, nip44 } from 'nostr-tools';

export const PAIRING_KIND = 24134;

export function xOnly(secretHex) {
  return bytesToHex(schnorr.getPublicKey(hexToBytes(secretHex)));
}

export function sessionId(secretHex) {
  return bytesToHex(hkdf(sha256, hexToBytes(secretHex), new Uint8Array(0), utf8ToBytes('nostr-pair-session-id'), 32));
}

export function sharedSecret(secretKeyHex, peerXOnlyHex) {
  const point = secp256k1.getSharedSecret(hexToBytes(secretKeyHex), hexToBytes('02' + peerXOnlyHex));
  return bytesToHex(point.slice(1, 33));
}

export function sas(sharedHex, secretHex) {
  const key = hkdf(sha256, hexToBytes(sharedHex), hexToBytes(secretHex), utf8ToBytes('nostr-pair-sas-v1'), 32);
  const first = ((key[0] << 24) | (key[1] << 16) | (key[2] << 8) | key[3]) >>> 0;
  const code = first % 1000000;
  return { key: bytesToHex(key), code, text: String(code).padStart(6, '0') };
}

export function transcript(secretHex, sessionIdHex, desktopHex, phoneHex, sasKeyHex) {
  const input = concatBytes(...[sessionIdHex, desktopHex, phoneHex, sasKeyHex].map(hexToBytes));
  return bytesToHex(hkdf(sha256, input, hexToBytes(secretHex), utf8ToBytes('nostr-pair-transcript-v1'), 32));
}

function percentEncode(text) {
  let out = '';
  for (const b of new TextEncoder().encode(text)) {
    const c = String.fromCharCode(b);
    out += /[A-Za-z0-9]/.test(c) ? c : '%' + b.toString(16).toUpperCase().padStart(2, '0');
  }
  return out;
}

export function link(pubkeyHex, secretHex, relays) {
  return `nostrpair://${pubkeyHex}?secret=${secretHex}` + relays.map((r) => `&relay=${percentEncode(r)}`).join('') + '&v=1';
}

// Parses a pairing link the way a phone does.
export function parseLink(uri) {
  const m = /^nostrpair:\/\/([0-9a-f]{64})\?(.*)$/.exec(uri);
  if (!m) throw new Error(`not a pairing link: ${uri}`);
  const params = new URLSearchParams(m[2]);
  return { pubkey: m[1], secret: params.get('secret'), relays: params.getAll('relay'), version: params.get('v') };
}

// A signed kind-24134 event from `senderSecretHex` to `recipientHex` carrying `plaintext`.
export function seal(senderSecretHex, recipientHex, plaintext, { unixNow, offsetDraw, nonce, aux }) {
  const key = nip44.getConversationKey(hexToBytes(senderSecretHex), recipientHex);
  const content = nip44.encrypt(plaintext, key, hexToBytes(nonce));
  const offset = Number(BigInt(offsetDraw) % 31n);
  const event = {
    pubkey: xOnly(senderSecretHex),
    created_at: Math.max(0, unixNow - offset),
    kind: PAIRING_KIND,
    tags: [['p', recipientHex]],
    content,
  };
  event.id = getEventHash(event);
  event.sig = bytesToHex(schnorr.sign(hexToBytes(event.id), hexToBytes(senderSecretHex), hexToBytes(aux)));
  const ordered = {
    id: event.id,
    pubkey: event.pubkey,
    created_at: event.created_at,
    kind: event.kind,
    tags: event.tags,
    content: event.content,
    sig: event.sig,
  };
  if (!verifyEvent({ ...ordered })) throw new Error('sealed event does not verify');
  return ordered;
}

export function open(recipientSecretHex, event) {
  const key = nip44.getConversationKey(hexToBytes(recipientSecretHex), event.pubkey);
  return nip44.decrypt(event.content, key);
}

export function computeGolden() {
  const inputs = {
    desktop_secret_key: 'c1f0e2d3b4a5968778695a4b3c2d1e0f00112233445566778899aabbccddeeff',
    phone_secret_key: '3a9e2b1c0d8f7e6a5b4c3d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f21',
    pairing_secret: '5e1b0f4c8a2d6e9f13579bdf02468ace0f1e2d3c4b5a69788796a5b4c3d2e1f0',
    relay: 'wss://relay.example.com/pair?x=1&y=é',
  };
  const desktop = xOnly(inputs.desktop_secret_key);
  const phone = xOnly(inputs.phone_secret_key);
  const sid = sessionId(inputs.pairing_secret);
  const shared = sharedSecret(inputs.desktop_secret_key, phone);
  if (shared !== sharedSecret(inputs.phone_secret_key, desktop)) throw new Error('ECDH is not symmetric');
  const s = sas(shared, inputs.pairing_secret);
  const hash = transcript(inputs.pairing_secret, sid, desktop, phone, s.key);
  const derived = {
    desktop_pubkey: desktop,
    phone_pubkey: phone,
    session_id: sid,
    shared_secret: shared,
    sas_key: s.key,
    sas_code: s.code,
    sas_text: s.text,
    transcript_hash: hash,
    link: link(desktop, inputs.pairing_secret, [inputs.relay]),
  };

  const credentials = JSON.stringify({
    hostOrigin: 'https://relay.example.com',
    nsec: 'nsec1vl029mgpspedva04g90vltkh6fvh240zqtv9k0t9af8935ke9laqsnlfe5',
    pubkey: 'a'.repeat(64),
    relayUrl: 'https://relay.example.com',
    note: 'quote " backslash \\ line\nfeed tab\t é 🔐 \u2028 \u0001 /',
  });
  // In the order of a pairing; the desktop's seals draw nonce, offset and aux from its random
  // source in this order.
  const steps = [
    { name: 'offer', from: 'phone', message: { type: 'offer', session_id: sid, version: 1 } },
    { name: 'sas_confirm', from: 'desktop', message: { type: 'sas-confirm', transcript_hash: hash } },
    { name: 'payload', from: 'desktop', message: { type: 'payload', payload_type: 'custom', payload: credentials } },
    { name: 'complete', from: 'phone', message: { type: 'complete', success: true } },
    { name: 'complete_failed', from: 'phone', message: { type: 'complete', success: false } },
    { name: 'abort_from_phone', from: 'phone', message: { type: 'abort', reason: 'sas_mismatch' } },
    { name: 'abort_from_desktop', from: 'desktop', message: { type: 'abort', reason: 'user_denied' } },
  ];
  const events = steps.map((step, i) => {
    const seal_inputs = {
      unix_now: 1765800000 + 10 * i,
      // above 2^53, so that it must be read as a 64-bit integer
      offset_draw: (18446744073709551557n - BigInt(i) * 1000003n).toString(),
      nonce: bytesToHex(sha256(utf8ToBytes(`nonce ${step.name}`))),
      aux: bytesToHex(sha256(utf8ToBytes(`aux ${step.name}`))),
    };
    const plaintext = JSON.stringify(step.message);
    const [sender, recipient] =
      step.from === 'desktop' ? [inputs.desktop_secret_key, phone] : [inputs.phone_secret_key, desktop];
    const event = seal(sender, recipient, plaintext, {
      unixNow: seal_inputs.unix_now,
      offsetDraw: seal_inputs.offset_draw,
      nonce: seal_inputs.nonce,
      aux: seal_inputs.aux,
    });
    const otherSecret = step.from === 'desktop' ? inputs.phone_secret_key : inputs.desktop_secret_key;
    if (open(otherSecret, event) !== plaintext) throw new Error('sealed event does not open');
    return { name: step.name, from: step.from, plaintext, seal: seal_inputs, event };
  });

  // Texts of the writer: JSON.stringify of messages whose strings hold every character class.
  let controls = '';
  for (let c = 0; c < 0x20; c++) controls += String.fromCharCode(c);
  const writer = [
    { type: 'offer', session_id: 'AB' + controls, version: 4294967295 },
    { type: 'sas-confirm', transcript_hash: '"\\/\u007f\u0080\u00ff\u2028\u2029\ufeff😀' },
    { type: 'payload', payload_type: 'nsec', payload: '' },
    { type: 'payload', payload_type: 'bunker', payload: 'bunker://x?relay=wss%3A%2F%2Fr&secret=s' },
    { type: 'payload', payload_type: 'connect', payload: credentials },
    { type: 'complete', success: false },
    { type: 'abort', reason: 'protocol_error' },
    { type: 'abort', reason: 'timeout' },
    { type: 'abort', reason: 'unknown' },
  ].map((m) => JSON.stringify(m));

  return {
    about:
      'Pairing golden vectors, computed by test/peers/pairing-golden.mjs with @noble/hashes, @noble/curves and ' +
      'nostr-tools. offset_draw is a decimal 64-bit number; created_at = unix_now - (offset_draw mod 31). ' +
      'Desktop seals draw from the random source: nonce (32 bytes), offset_draw (8 bytes, little-endian), aux (32).',
    inputs,
    derived,
    events,
    writer,
  };
}

export const GOLDEN_PATH = join(dirname(fileURLToPath(import.meta.url)), '..', 'vectors', 'pairing-golden.json');

export function goldenText() {
  return JSON.stringify(computeGolden(), null, 2) + '\n';
}

if (process.argv[1] === fileURLToPath(import.meta.url) && process.argv.includes('--write')) {
  writeFileSync(GOLDEN_PATH, goldenText());
  console.log(`wrote ${GOLDEN_PATH}`);
}
