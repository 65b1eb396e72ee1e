// Phone pairing through tavrin-headless: a relay information document on the tenant origin (a
// loopback HTTP server) names the pairing relay on a second loopback address (127.0.0.2, which
// the loopback refusal does not count), a test relay speaks NIP-01 and NIP-42, and a phone
// written with nostr-tools pairs with the desktop.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';
import { startHeadless } from './headless.mjs';
import { startSilentServer } from './kavel_ws_server.mjs';
import { startInfoServer, startRelay } from '../peers/relay.mjs';
import { getPublicKey, nip19, startPhone } from '../peers/phone.mjs';
import { parseLink } from '../peers/pairing-golden.mjs';

const REASONS = [
  ['sas_mismatch', 'SasMismatch'],
  ['user_denied', 'UserDenied'],
  ['timeout', 'Timeout'],
  ['protocol_error', 'ProtocolError'],
  ['unknown', 'Unknown'],
];

// A headless program, a relay, and the tenant's relay information document naming that relay.
async function setup(t, { relay: relayOptions = {}, doc, args = [], dataDir } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'tavrin-pairing-'));
  const relay = await startRelay({ host: '127.0.0.2', ...relayOptions });
  const info = await startInfoServer({ host: '127.0.0.1', doc: doc ?? { pairing_relay_url: relay.url, supported_nips: [1, 11, 42] } });
  const h = startHeadless({
    dataDir: dataDir ?? join(root, 'data'),
    args: ['--identity-key-store', 'key-file', '--identity-key-file', join(root, 'wrapping-key'),
      '--pairing-auth-challenge-ms', '300', ...args],
  });
  const phones = [];
  t.after(async () => {
    for (const p of phones) p.close();
    await h.close();
    await relay.close();
    await info.close();
    rmSync(root, { recursive: true, force: true });
  });
  const ctx = {
    root, relay, info, h, tenantUrl: info.origin,
    async start(extra = {}) {
      const link = await h.invoke('start_pairing', { tenantUrl: info.origin, ...extra });
      const qr = parseLink(link);
      await relay.waitFor((r) => r.subscribed(qr.pubkey));
      return { link, qr };
    },
    async phone(link) {
      const p = await startPhone(link);
      phones.push(p);
      return p;
    },
    pairingEvents() {
      return h.events.filter((e) => e.event.startsWith('pairing-'));
    },
  };
  return ctx;
}

const waitEvent = (h, name, timeoutMs = 10000) => h.waitFor((evs) => evs.find((e) => e.event === name), timeoutMs);

test('a phone pairs: offer, the same six digits, confirmation, credentials, complete', async (t) => {
  const c = await setup(t, { relay: { auth: 'accept' } });
  const { link, qr } = await c.start();
  assert.deepEqual(qr.relays, [c.relay.url], 'the link names the pairing relay only');

  // The relay information request: GET on the tenant origin's root, asking for the NIP-11 form.
  assert.equal(c.info.requests.length, 1);
  assert.equal(c.info.requests[0].method, 'GET');
  assert.equal(c.info.requests[0].url, '/');
  assert.equal(c.info.requests[0].accept, 'application/nostr+json');

  // Login with the session key, then the subscription written with its filter keys in byte order.
  const desktop = c.relay.connections[0];
  assert.equal(desktop.authEvents.length, 1);
  assert.equal(desktop.authEvents[0].verdict, null, 'the relay accepts the login event');
  assert.equal(desktop.authEvents[0].event.pubkey, qr.pubkey);
  assert.equal(desktop.authEvents[0].event.content, '');
  const req = desktop.received.find((f) => f.startsWith('["REQ"'));
  assert.equal(req, `["REQ","pair",{"#p":["${qr.pubkey}"],"kinds":[24134]}]`);

  const phone = await c.phone(link);
  await phone.publish(phone.offer());
  const sas = await waitEvent(c.h, 'pairing-sas-received');
  assert.deepEqual(sas.payload, { sas: phone.sas });
  assert.match(phone.sas, /^\d{6}$/);

  assert.equal(await c.h.invoke('confirm_pairing_sas'), null);
  const confirm = await phone.next('sas-confirm');
  assert.ok(phone.transcriptMatches(confirm), 'the transcript hash is the one the phone computes');
  const payload = await phone.next('payload');
  assert.equal(payload.payload_type, 'custom');

  const creds = JSON.parse(payload.payload);
  assert.deepEqual(Object.keys(creds), ['hostOrigin', 'nsec', 'pubkey', 'relayUrl']);
  assert.equal(payload.payload, JSON.stringify(creds), 'compact');
  assert.equal(creds.hostOrigin, c.info.origin, 'the HTTP form of the tenant relay URL, not the pairing relay');
  assert.equal(creds.relayUrl, c.info.origin);
  const identity = await c.h.invoke('identity_get_or_create');
  assert.equal(creds.pubkey, identity.public_key);
  const decoded = nip19.decode(creds.nsec);
  assert.equal(decoded.type, 'nsec');
  assert.equal(getPublicKey(decoded.data), identity.public_key, 'the nsec is the identity');

  await phone.publish(phone.message({ type: 'complete', success: true }));
  const done = await waitEvent(c.h, 'pairing-complete');
  assert.deepEqual(done.payload, {});
  assert.deepEqual(c.pairingEvents().map((e) => e.event), ['pairing-sas-received', 'pairing-complete']);
  assert.deepEqual(phone.problems, []);

  // The ended session is cleared.
  await sleep(200);
  const r = await c.h.request('confirm_pairing_sas');
  assert.equal(r.err, 'no active pairing session');
});

test('the phone aborts, for each reason; the session ends and is cleared', async (t) => {
  const c = await setup(t);
  for (const [wire, name] of [...REASONS, ['bored', 'Unknown']]) {
    const before = c.h.events.length;
    const { link } = await c.start();
    const phone = await c.phone(link);
    await phone.publish(phone.offer());
    await c.h.waitFor((evs) => evs.slice(before).find((e) => e.event === 'pairing-sas-received'));
    await phone.publish(phone.message({ type: 'abort', reason: wire }));
    const ev = await c.h.waitFor((evs) => evs.slice(before).find((e) => e.event === 'pairing-aborted'));
    assert.deepEqual(ev.payload, { reason: name }, wire);
  }
  await sleep(200);
  assert.equal((await c.h.request('confirm_pairing_sas')).err, 'no active pairing session');
});

test('messages the desktop refuses are dropped and the pairing goes on', async (t) => {
  const c = await setup(t);
  const { link } = await c.start();
  const phone = await c.phone(link);
  // Before the offer the phone is not known: its abort is refused.
  await phone.publish(phone.message({ type: 'abort', reason: 'user_denied' }));
  // An offer for another session (a wrong session id), and one not addressed to the session key.
  await phone.publish(phone.offer({ session: 'ab'.repeat(32) }));
  await phone.publish(phone.message({ type: 'offer', session_id: 'x', version: 1 }, { tags: [['p', phone.pubkey]] }));
  // Confirmation before the code: the core's state text, nothing queued.
  await sleep(300);
  assert.equal((await c.h.request('confirm_pairing_sas')).err,
    'unexpected message type: expected state Confirming, got state Waiting');
  assert.deepEqual(c.pairingEvents(), []);

  const offer = phone.offer();
  await phone.publish(offer);
  await waitEvent(c.h, 'pairing-sas-received');
  // The same offer again, and a second one: still one code.
  c.relay.connections[0].ws.send(JSON.stringify(['EVENT', 'pair', offer]));
  await phone.publish(phone.offer());
  await sleep(300);
  assert.equal(c.pairingEvents().filter((e) => e.event === 'pairing-sas-received').length, 1);

  // The phone finds the transcript wrong (as it would behind a relay that swapped keys) and aborts.
  assert.equal(await c.h.invoke('confirm_pairing_sas'), null);
  const confirm = await phone.next('sas-confirm');
  const tampered = { ...confirm, transcript_hash: confirm.transcript_hash.replace(/^./, (d) => (d === '0' ? '1' : '0')) };
  assert.equal(phone.transcriptMatches(tampered), false);
  await phone.publish(phone.message({ type: 'abort', reason: 'sas_mismatch' }));
  const aborted = await waitEvent(c.h, 'pairing-aborted');
  assert.deepEqual(aborted.payload, { reason: 'SasMismatch' });
});

test('events before the end of stored events are not handed to the pairing', async (t) => {
  const c = await setup(t, { relay: { eose: 'manual' } });
  const link = await c.h.invoke('start_pairing', { tenantUrl: c.tenantUrl });
  const qr = parseLink(link);
  await c.relay.waitFor((r) => r.subscribed(qr.pubkey));
  assert.equal(c.relay.framesWhere((m) => m[0] === 'AUTH').length, 0, 'no challenge, no login');
  const phone = await c.phone(link);
  await phone.publish(phone.offer());
  await sleep(200);
  c.relay.releaseEose();
  await sleep(300);
  assert.deepEqual(c.pairingEvents(), [], 'the offer that came before the end of stored events was dropped');
  await phone.publish(phone.offer());
  const ev = await waitEvent(c.h, 'pairing-sas-received');
  assert.equal(ev.payload.sas, phone.sas);
});

test('the phone reports failure importing the credentials', async (t) => {
  const c = await setup(t);
  const { link } = await c.start();
  const phone = await c.phone(link);
  await phone.publish(phone.offer());
  await waitEvent(c.h, 'pairing-sas-received');
  await c.h.invoke('confirm_pairing_sas');
  await phone.next('payload');
  await phone.publish(phone.message({ type: 'complete', success: false }));
  const ev = await waitEvent(c.h, 'pairing-error');
  assert.deepEqual(ev.payload, { message: 'Mobile device reported failure importing credentials' });
});

test('relay faults end the session with their texts', async (t) => {
  const cases = [
    { name: 'login refused with a reason', relay: { auth: 'reject', rejectReason: 'restricted: no' }, message: 'auth rejected: restricted: no' },
    { name: 'login refused without a reason', relay: { auth: 'reject' }, message: 'auth rejected: auth rejected' },
    { name: 'no answer to the login', relay: { auth: 'silent' }, args: ['--pairing-auth-ok-ms', '400'], message: 'timeout waiting for auth OK' },
    { name: 'malformed login answer', relay: { auth: (conn, ev) => ['OK', ev.id] }, message: 'malformed auth OK frame' },
    { name: 'no end of stored events', relay: { eose: false }, args: ['--pairing-eose-ms', '500'], message: 'timeout waiting for EOSE' },
    { name: 'relay closes the connection', relay: { closeAfterEose: 'close' }, message: 'relay connection closed' },
    { name: 'connection dropped', relay: { closeAfterEose: 'terminate' }, message: /^WS read error: / },
  ];
  await Promise.all(cases.map(async (k) => {
    const c = await setup(t, { relay: k.relay, args: k.args ?? [] });
    const link = await c.h.invoke('start_pairing', { tenantUrl: c.tenantUrl });
    assert.match(link, /^nostrpair:\/\//);
    const ev = await waitEvent(c.h, 'pairing-error');
    if (typeof k.message === 'string') assert.equal(ev.payload.message, k.message, k.name);
    else assert.match(ev.payload.message, k.message, k.name);
    assert.equal(c.pairingEvents().length, 1, k.name);
    await sleep(100);
    assert.equal((await c.h.request('confirm_pairing_sas')).err, 'no active pairing session', k.name);
  }));
});

test('a relay that cannot be reached, one that never answers, and one that challenges late', async (t) => {
  {
    const c = await setup(t, { doc: { pairing_relay_url: 'ws://127.0.0.2:9' } });
    await c.h.invoke('start_pairing', { tenantUrl: c.tenantUrl });
    const ev = await waitEvent(c.h, 'pairing-error');
    assert.match(ev.payload.message, /^WebSocket connection failed: /);
  }
  {
    // It accepts the connection and says nothing: the opening has a time limit.
    const silent = await startSilentServer('127.0.0.2');
    t.after(() => silent.close());
    const c = await setup(t, { doc: { pairing_relay_url: silent.url('ws') }, args: ['--ws-open-timeout-ms', '400'] });
    const t0 = Date.now();
    await c.h.invoke('start_pairing', { tenantUrl: c.tenantUrl });
    const ev = await waitEvent(c.h, 'pairing-error');
    assert.deepEqual(ev.payload, { message: 'WebSocket connection failed: timed out' });
    assert.ok(Date.now() - t0 >= 350, 'not before the limit');
    await sleep(100);
    assert.equal(silent.open, 0, 'the socket is closed');
  }
  {
    // A challenge after the wait is dropped: no login, the subscription follows directly.
    const c = await setup(t, { relay: { auth: 'accept', challengeDelayMs: 800 } });
    const { link } = await c.start();
    await sleep(900);
    assert.equal(c.relay.framesWhere((m) => m[0] === 'AUTH').length, 0);
    const phone = await c.phone(link);
    await phone.publish(phone.offer());
    await waitEvent(c.h, 'pairing-sas-received');
  }
});

test('the session timer ends a pairing with "Session timed out"', async (t) => {
  const c = await setup(t, { args: ['--pairing-session-ms', '3000'] });
  const { link } = await c.start();
  const phone = await c.phone(link);
  // The timer runs whether or not the phone got as far as the code (on a loaded machine the offer
  // may come late): either way the session ends with the timer's text.
  await phone.publish(phone.offer());
  const ev = await waitEvent(c.h, 'pairing-error', 20000);
  assert.deepEqual(ev.payload, { message: 'Session timed out' });
  await sleep(100);
  assert.equal((await c.h.request('confirm_pairing_sas')).err, 'no active pairing session');
});

test('cancelling: before the offer nothing is sent, after it the phone gets the abort', async (t) => {
  const c = await setup(t);
  {
    const { link } = await c.start();
    const phone = await c.phone(link);
    assert.equal(await c.h.invoke('cancel_pairing'), null);
    await c.relay.waitFor((r) => !r.connections[0].open);
    assert.equal(c.relay.connections[0].published.length, 0, 'no abort: the phone is not known yet');
    // The stopped session answers nothing any more.
    await phone.publish(phone.offer());
    await sleep(300);
    assert.deepEqual(c.pairingEvents(), []);
    assert.equal((await c.h.request('confirm_pairing_sas')).err, 'no active pairing session');
    assert.equal(await c.h.invoke('cancel_pairing'), null, 'a second cancellation finds nothing');
  }
  {
    const { link } = await c.start();
    const phone = await c.phone(link);
    await phone.publish(phone.offer());
    await waitEvent(c.h, 'pairing-sas-received');
    assert.equal(await c.h.invoke('cancel_pairing'), null);
    assert.deepEqual(await phone.next('abort'), { type: 'abort', reason: 'user_denied' });
    await sleep(200);
    assert.deepEqual(c.pairingEvents().map((e) => e.event), ['pairing-sas-received'], 'no event for a cancellation');
  }
});

// The completion and a cancellation race: whichever takes the session first wins, and the loser
// leaves no trace. The page learns of the completion the task reported, or the phone gets the
// cancellation's abort, never neither (a completion reported while current is not taken back at
// delivery) and never both. Requests around the cancellation keep the main thread busy, so that
// a completion reported before the cancellation ran is often delivered only after it.
test('a cancellation right after the phone completed: the page is told of the completion or the phone of the abort', async (t) => {
  const c = await setup(t);
  const outcomes = { completed: 0, aborted: 0 };
  for (let round = 0; round < 8; round++) {
    const from = c.h.events.length;
    const { link, qr } = await c.start();
    const phone = await c.phone(link);
    await phone.publish(phone.offer());
    await c.h.waitFor((evs) => evs.slice(from).some((e) => e.event === 'pairing-sas-received'));
    assert.equal(await c.h.invoke('confirm_pairing_sas'), null);
    await phone.next('payload');
    const published = () => c.relay.connections.flatMap((x) => x.published).filter((e) => e.pubkey === qr.pubkey).length;
    const before = published();

    // The cancellation waits behind a burst of requests, with another burst behind it, when the
    // phone's completion arrives (sent once the first requests are answered).
    const burst = [];
    for (let i = 0; i < 1000; i++) burst.push(c.h.request('desktop_install_kind'));
    burst.push(c.h.request('cancel_pairing'));
    for (let i = 0; i < 1000; i++) burst.push(c.h.request('desktop_install_kind'));
    await burst[0];
    await phone.publish(phone.message({ type: 'complete', success: true }));
    for (const r of await Promise.all(burst)) assert.ok('ok' in r, JSON.stringify(r));
    await sleep(300);

    const completed = c.h.events.slice(from).filter((e) => e.event === 'pairing-complete').length;
    const aborted = published() - before;
    assert.equal(completed + aborted, 1, `round ${round}: ${completed} completions reported, ${aborted} aborts sent`);
    outcomes[completed ? 'completed' : 'aborted']++;
  }
  console.log('outcomes', outcomes);
});

test('a restart supersedes the running pairing: the old task stays silent', async (t) => {
  const c = await setup(t);
  const first = await c.start();
  const second = await c.start();
  assert.notEqual(first.qr.pubkey, second.qr.pubkey);
  await c.relay.waitFor((r) => !r.connections[0].open);
  const stale = await c.phone(first.link);
  await stale.publish(stale.offer());
  await sleep(300);
  assert.deepEqual(c.pairingEvents(), []);
  const phone = await c.phone(second.link);
  await phone.publish(phone.offer());
  const ev = await waitEvent(c.h, 'pairing-sas-received');
  assert.equal(ev.payload.sas, phone.sas);

  // Two starts sent together run in order: only the second link is live.
  const [a, b] = await Promise.all([
    c.h.invoke('start_pairing', { tenantUrl: c.tenantUrl }),
    c.h.invoke('start_pairing', { tenantUrl: c.tenantUrl }),
  ]);
  await c.relay.waitFor((r) => r.subscribed(parseLink(b).pubkey));
  const before = c.h.events.length;
  const p1 = await c.phone(a);
  await p1.publish(p1.offer());
  await sleep(300);
  assert.equal(c.h.events.length, before, 'the first link is dead');
  const p2 = await c.phone(b);
  await p2.publish(p2.offer());
  const ev2 = await c.h.waitFor((evs) => evs.slice(before).find((e) => e.event === 'pairing-sas-received'));
  assert.equal(ev2.payload.sas, p2.sas);
});

test('start failures: the tenant URL texts and the loopback refusal', async (t) => {
  const c = await setup(t, { doc: { supported_nips: [43] } });
  const cases = [
    [{ tenantUrl: 'http://example.com' }, 'WebSocket scheme not allowed: ws://example.com'],
    [{ tenantUrl: 'wss://[::1' }, /^invalid tenant URL: /],
    [{ tenantUrl: 5 }, /^invalid args `tenantUrl` for command `start_pairing`: invalid type: integer `5`, expected a string/],
    // The tenant's own document asks for "/pair" on the tenant relay, which is this computer.
    [{ tenantUrl: c.tenantUrl }, /^Pairing QR would point at this computer's localhost\. The phone cannot reach it\. Set PLATFORM_TENANT_URL=wss:\/\/.+\.$/],
  ];
  for (const [args, message] of cases) {
    const r = await c.h.request('start_pairing', args);
    if (typeof message === 'string') assert.equal(r.err, message);
    else assert.match(r.err, message);
  }
  const other = await c.h.request('start_pairing', { tenantUrl: 'wss://evil.example' });
  assert.match(other.err, /^pairing origin not allowed: wss:\/\/evil\.example \(expected .+ or wss:\/\/\{slug\}\..+\)$/);
  assert.equal((await c.h.request('confirm_pairing_sas')).err, 'no active pairing session');
});

test('an identity whose stored secret has white space around it cannot be paired', async (t) => {
  const root = mkdtempSync(join(tmpdir(), 'tavrin-pairing-id-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  const dataDir = join(root, 'data');
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, 'identity.json'), JSON.stringify({
    secret_key_hex: ` ${'00'.repeat(31)}03 `,
    public_key_hex: 'f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9',
  }, null, 2));
  const c = await setup(t, { dataDir });
  const r = await c.h.request('start_pairing', { tenantUrl: c.tenantUrl });
  assert.equal(r.err, 'parse identity keys: Invalid secret key');
});
