// A phone for pairing tests, written with nostr-tools: it reads the desktop's pairing link, meets
// the desktop on the relay the link names, and speaks the pairing messages in kind-24134 events
// encrypted with NIP-44 to the desktop's session key.
//
//   const phone = await startPhone(link);
//   await phone.publish(phone.offer());
//   phone.sas                         // the code the phone shows (from its own key agreement)
//   const confirm = await phone.next('sas-confirm');
//   phone.transcriptMatches(confirm)  // what a phone checks before trusting the payload
//   await phone.publish(phone.message({ type: 'complete', success: true }));
import { createRequire } from 'node:module';
import { bytesToHex } from '@noble/hashes/utils.js';
import { finalizeEvent, generateSecretKey, getPublicKey, verifyEvent, nip44 } from 'nostr-tools';
import { Relay, useWebSocketImplementation } from 'nostr-tools/relay';
import { PAIRING_KIND, parseLink, sas, sessionId, sharedSecret, transcript } from './pairing-golden.mjs';

const require = createRequire(import.meta.url);
useWebSocketImplementation(require('ws'));

// For tests that check what the phone received.
export { nip19, getPublicKey } from 'nostr-tools';

export async function startPhone(link, { relayUrl } = {}) {
  const qr = parseLink(link);
  const sk = generateSecretKey();
  const pubkey = getPublicKey(sk);
  const conversation = nip44.getConversationKey(sk, qr.pubkey);
  const shared = sharedSecret(bytesToHex(sk), qr.pubkey);
  const code = sas(shared, qr.secret);
  const relay = await Relay.connect(relayUrl ?? qr.relays[0]);
  const received = [];
  const problems = [];
  const waiters = [];

  // Opens an event from the desktop the way a phone must check it.
  const open = (event) => {
    if (!verifyEvent(event)) throw new Error('desktop event does not verify');
    if (event.kind !== PAIRING_KIND) throw new Error(`kind ${event.kind}`);
    if (event.pubkey !== qr.pubkey) throw new Error('not signed by the session key of the link');
    if (JSON.stringify(event.tags) !== JSON.stringify([['p', pubkey]])) throw new Error(`tags ${JSON.stringify(event.tags)}`);
    return JSON.parse(nip44.decrypt(event.content, conversation));
  };

  const sub = relay.subscribe([{ kinds: [PAIRING_KIND], '#p': [pubkey] }], {
    onevent(event) {
      try {
        received.push({ event, message: open(event) });
      } catch (e) {
        problems.push(String(e));
      }
      for (const w of [...waiters]) w();
    },
  });

  const phone = {
    qr,
    sk,
    pubkey,
    relay,
    received,
    problems,
    sas: code.text,
    // A sealed pairing message from the phone to the desktop.
    message(body, { tags, createdAt } = {}) {
      return finalizeEvent(
        {
          kind: PAIRING_KIND,
          created_at: createdAt ?? Math.floor(Date.now() / 1000),
          tags: tags ?? [['p', qr.pubkey]],
          content: nip44.encrypt(JSON.stringify(body), conversation),
        },
        sk,
      );
    },
    offer({ session } = {}) {
      return this.message({ type: 'offer', session_id: session ?? sessionId(qr.secret), version: 1 });
    },
    publish(event) {
      return relay.publish(event);
    },
    // The transcript hash the desktop must have sent, by the phone's own computation.
    expectedTranscript() {
      return transcript(qr.secret, sessionId(qr.secret), qr.pubkey, pubkey, code.key);
    },
    transcriptMatches(sasConfirm) {
      return sasConfirm.transcript_hash === this.expectedTranscript();
    },
    // Waits for the next message of `type` from the desktop (counting from the first one not yet
    // returned by next()).
    next(type, timeoutMs = 10000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const hit = received.find((r) => r.message.type === type && !r.taken);
          if (hit) {
            hit.taken = true;
            waiters.splice(waiters.indexOf(check), 1);
            clearTimeout(t);
            resolve(hit.message);
          }
        };
        const t = setTimeout(() => {
          waiters.splice(waiters.indexOf(check), 1);
          reject(new Error(`phone: no ${type}; have ${JSON.stringify(received.map((r) => r.message))} ${problems}`));
        }, timeoutMs);
        waiters.push(check);
        check();
      });
    },
    close() {
      sub.close();
      relay.close();
    },
  };
  return phone;
}
