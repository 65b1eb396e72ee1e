// Keys and signing: the fixture identities, fresh relay keys, and event signing through the
// WebAssembly backend of nostr-tools (libsecp256k1), which is fast enough for bulk work.
import { readFileSync } from 'node:fs';
import { initNostrWasm } from 'nostr-wasm';
import { finalizeEvent, generateSecretKey, getPublicKey, setNostrWasm, verifyEvent as verifyWasm } from 'nostr-tools/wasm';
import { bytesToHex, hexToBytes } from 'nostr-tools/utils';
import { plainEvent } from './filters.mjs';

setNostrWasm(await initNostrWasm());

const fixtureFile = new URL('../fixtures/identities.json', import.meta.url);
/** name -> { role, secretKey, publicKey } (hex). */
export const fixtures = JSON.parse(readFileSync(fixtureFile, 'utf8')).identities;

const HEX64 = /^[0-9a-f]{64}$/;

export function newSecretKey() {
  return bytesToHex(generateSecretKey());
}

export const publicKeyOf = (secretHex) => getPublicKey(hexToBytes(secretHex));

/** A fixture name or a 64-hex secret key, as a secret key. */
export function secretFor(who) {
  if (typeof who === 'string' && fixtures[who]) return fixtures[who].secretKey;
  if (typeof who === 'string' && HEX64.test(who)) return who;
  throw new Error(`unknown identity ${JSON.stringify(who)}: a fixture name (${Object.keys(fixtures).join(', ')}) or a 64-hex secret key`);
}

const now = () => Math.floor(Date.now() / 1000);

/** Signs { kind, content, tags, created_at } with a secret key (hex). */
export function sign(template, secretHex) {
  const event = finalizeEvent(
    {
      kind: template.kind,
      content: template.content ?? '',
      tags: template.tags ?? [],
      created_at: template.created_at ?? now(),
    },
    hexToBytes(secretHex),
  );
  return plainEvent(event);
}

/** Fast signature check for bulk loads. */
export const verifyFast = (event) => verifyWasm(plainEvent(event));
