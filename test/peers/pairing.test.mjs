// The desktop's pairing core against a phone written with nostr-tools and @noble/*: the phone
// reads our link, sends its Offer, derives the same code and transcript hash, and opens our
// SasConfirm and Payload. Also: the golden vectors still match their independent computation,
// and our message writer gives JSON.stringify's bytes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { bytesToHex, hexToBytes, randomBytes } from '@noble/hashes/utils.js';
import { finalizeEvent, generateSecretKey, getPublicKey, verifyEvent, nip44 } from 'nostr-tools';
import { startProbe } from './lib/probe.mjs';
import {
  GOLDEN_PATH,
  PAIRING_KIND,
  goldenText,
  parseLink,
  sas,
  sessionId,
  sharedSecret,
  transcript,
} from './pairing-golden.mjs';

let probe;
before(() => {
  probe = startProbe('KAVEL_PAIRING_PROBE');
});
after(() => probe.close());

// A phone: its own session key, and the desktop's key and secret read from the link.
function makePhone(link) {
  const sk = generateSecretKey();
  const qr = parseLink(link);
  return {
    sk,
    pubkey: getPublicKey(sk),
    qr,
    send(message, { tags, createdAt } = {}) {
      const key = nip44.getConversationKey(sk, qr.pubkey);
      return finalizeEvent(
        {
          kind: PAIRING_KIND,
          created_at: createdAt ?? Math.floor(Date.now() / 1000),
          tags: tags ?? [['p', qr.pubkey]],
          content: nip44.encrypt(JSON.stringify(message), key),
        },
        sk,
      );
    },
    // Opens an event from the desktop the way a phone must check it.
    open(event) {
      assert.ok(verifyEvent(event), 'signature and id verify');
      assert.equal(event.kind, PAIRING_KIND);
      assert.equal(event.pubkey, qr.pubkey, 'signed by the session key of the link');
      assert.deepEqual(event.tags, [['p', this.pubkey]]);
      const now = Math.floor(Date.now() / 1000);
      assert.ok(event.created_at <= now && event.created_at >= now - 31, `created_at ${event.created_at} near ${now}`);
      return JSON.parse(nip44.decrypt(event.content, nip44.getConversationKey(sk, event.pubkey)));
    },
    offer() {
      return this.send({ type: 'offer', session_id: sessionId(qr.secret), version: 1 });
    },
  };
}

async function newSession(relay = 'wss://relay.example.com/pair') {
  const { link, pubkey } = await probe.call({ op: 'new_session', relay });
  return { link, pubkey, phone: makePhone(link) };
}

test('the golden vectors match their independent computation', () => {
  assert.equal(readFileSync(GOLDEN_PATH, 'utf8'), goldenText(), 'regenerate with: node test/peers/pairing-golden.mjs --write');
});

test('a phone pairs with the desktop from start to end', async () => {
  const relay = 'wss://relay.example.com/pair?x=1&y=é~_-.';
  const { link, pubkey, phone } = await newSession(relay);
  assert.match(link, /^nostrpair:\/\/[0-9a-f]{64}\?secret=[0-9a-f]{64}&relay=[A-Za-z0-9%]+&v=1$/);
  assert.equal(phone.qr.pubkey, pubkey);
  assert.deepEqual(phone.qr.relays, [relay]);
  assert.equal(phone.qr.version, '1');

  const { code } = await probe.call({ op: 'handle_offer', event: phone.offer() });
  const shared = sharedSecret(bytesToHex(phone.sk), phone.qr.pubkey);
  const mine = sas(shared, phone.qr.secret);
  assert.equal(code, mine.text);
  assert.equal((await probe.call({ op: 'state' })).state, 'Confirming');

  const { event: confirm } = await probe.call({ op: 'confirm_sas' });
  const sasConfirm = phone.open(confirm);
  const expected = transcript(phone.qr.secret, sessionId(phone.qr.secret), phone.qr.pubkey, phone.pubkey, mine.key);
  assert.deepEqual(sasConfirm, { type: 'sas-confirm', transcript_hash: expected });

  const credentials = JSON.stringify({ relayUrl: 'https://h', hostOrigin: 'https://h', pubkey: 'ab', nsec: 'nsec1x"\n' });
  const { event: payloadEvent } = await probe.call({ op: 'send_payload', payload_type: 'custom', payload: credentials });
  assert.deepEqual(phone.open(payloadEvent), { type: 'payload', payload_type: 'custom', payload: credentials });
  assert.equal((await probe.call({ op: 'state' })).state, 'PayloadExchanged');

  await probe.call({ op: 'handle_complete', event: phone.send({ type: 'complete', success: true }) });
  assert.equal((await probe.call({ op: 'state' })).state, 'Completed');
});

test('the phone reporting failure ends the session with success=false', async () => {
  const { phone } = await newSession();
  await probe.call({ op: 'handle_offer', event: phone.offer() });
  await probe.call({ op: 'confirm_sas' });
  await probe.call({ op: 'send_payload', payload_type: 'custom', payload: '{}' });
  const answer = await probe.raw({ op: 'handle_complete', event: phone.send({ type: 'complete', success: false }) });
  assert.equal(answer.ok, false);
  assert.match(answer.error, /success=false/);
  assert.equal((await probe.call({ op: 'state' })).state, 'Aborted');
});

test('an abort from the phone and from the desktop', async () => {
  {
    const { phone } = await newSession();
    await probe.call({ op: 'handle_offer', event: phone.offer() });
    const { reason } = await probe.call({ op: 'handle_abort', event: phone.send({ type: 'abort', reason: 'sas_mismatch' }) });
    assert.equal(reason, 'SasMismatch');
  }
  {
    const { phone } = await newSession();
    await probe.call({ op: 'handle_offer', event: phone.offer() });
    const { event } = await probe.call({ op: 'abort_session', reason: 'user_denied' });
    assert.deepEqual(phone.open(event), { type: 'abort', reason: 'user_denied' });
  }
  {
    // A reason the desktop does not know reads as Unknown.
    const { phone } = await newSession();
    await probe.call({ op: 'handle_offer', event: phone.offer() });
    const { reason } = await probe.call({ op: 'handle_abort', event: phone.send({ type: 'abort', reason: 'bored' }) });
    assert.equal(reason, 'Unknown');
  }
});

test('events the desktop must refuse, after which the session goes on', async () => {
  const { pubkey, phone } = await newSession();
  const refusals = [
    [{ ...phone.offer(), content: 'A'.repeat(131) }, /^invalid pubkey: event verification failed: /],
    [phone.send({ type: 'offer', session_id: sessionId(phone.qr.secret), version: 1 }, { tags: [['p', pubkey.toUpperCase()]] }),
      /^invalid pubkey: event p-tag does not match our ephemeral pubkey$/],
    [phone.send({ type: 'offer', session_id: bytesToHex(randomBytes(32)), version: 1 }), /^invalid session ID$/],
    [phone.send({ type: 'offer', session_id: sessionId(phone.qr.secret), version: 2 }),
      /^unexpected message type: expected version 1, got version 2$/],
    [phone.send({ type: 'complete', success: true }), /^unexpected message type: expected offer, got complete$/],
  ];
  for (const [event, pattern] of refusals) {
    const answer = await probe.raw({ op: 'handle_offer', event });
    assert.equal(answer.ok, false);
    assert.match(answer.error, pattern);
  }
  assert.equal((await probe.call({ op: 'state' })).state, 'Waiting');
  const offer = phone.offer();
  await probe.call({ op: 'handle_offer', event: offer });
  const again = await probe.raw({ op: 'handle_abort', event: offer });
  assert.equal(again.error, 'unexpected message type: expected new event, got duplicate event id');
});

test('our message writer gives the bytes of JSON.stringify', async () => {
  const pieces = ['"', '\\', '/', '\u007f', '\u0080', 'é', '\u2028', '\u2029', '\ufeff', '😀', '𝄞', 'a', ' ', '<', '>'];
  for (let c = 0; c < 0x20; c++) pieces.push(String.fromCharCode(c));
  const randomText = () => {
    let s = '';
    const n = Math.floor(Math.random() * 24);
    for (let i = 0; i < n; i++) s += pieces[Math.floor(Math.random() * pieces.length)];
    return s;
  };
  const reasons = ['sas_mismatch', 'user_denied', 'timeout', 'protocol_error', 'unknown'];
  const types = ['nsec', 'bunker', 'connect', 'custom'];
  for (let i = 0; i < 300; i++) {
    const messages = [
      { type: 'offer', session_id: randomText(), version: Math.floor(Math.random() * 2 ** 32) },
      { type: 'sas-confirm', transcript_hash: randomText() },
      { type: 'payload', payload_type: types[i % 4], payload: randomText() },
      { type: 'complete', success: i % 2 === 0 },
      { type: 'abort', reason: reasons[i % 5] },
    ];
    for (const m of messages) {
      const text = JSON.stringify(m);
      const { text: ours } = await probe.call({ op: 'rewrite', text });
      assert.equal(ours, text);
    }
  }
});
