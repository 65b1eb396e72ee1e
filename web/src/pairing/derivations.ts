// The pairing's key derivations, the same as the desktop program's pairing core: the session id
// from the link's secret, the short code both screens show, and the transcript hash the phone
// checks before it trusts the credentials. HKDF is HKDF-SHA256 (RFC 5869) with 32 bytes of output.
import { hkdf } from "@noble/hashes/hkdf.js";
import { sha256 } from "@noble/hashes/sha2.js";
import { concatBytes, hexToBytes, utf8ToBytes } from "@noble/hashes/utils.js";
import { secp256k1 } from "@noble/curves/secp256k1.js";

const SESSION_ID_INFO = "nostr-pair-session-id";
const SAS_INFO = "nostr-pair-sas-v1";
const TRANSCRIPT_INFO = "nostr-pair-transcript-v1";

/** Bytes of a hex text, trimmed and read in any letter case. */
export function hexInput(text: string): Uint8Array {
  return hexToBytes(text.trim().toLowerCase());
}

export function hkdfSha256(inputKey: Uint8Array, salt: Uint8Array, info: string): Uint8Array {
  return hkdf(sha256, inputKey, salt, utf8ToBytes(info), 32);
}

/** The session id: HKDF of the session secret with an empty salt. */
export function deriveSessionId(sessionSecret: Uint8Array): Uint8Array {
  return hkdfSha256(sessionSecret, new Uint8Array(0), SESSION_ID_INFO);
}

/** The x coordinate of our secret key times the peer's x-only key (taken with even Y). */
export function sharedSecretX(secretKey: Uint8Array, peerPubkeyHex: string): Uint8Array {
  const point = secp256k1.getSharedSecret(secretKey, hexInput(`02${peerPubkeyHex.trim()}`));
  const x = point.slice(1, 33);
  point.fill(0);
  return x;
}

/** The SAS key: HKDF of the shared secret, salted with the session secret. */
export function deriveSasKey(sharedSecret: Uint8Array, sessionSecret: Uint8Array): Uint8Array {
  return hkdfSha256(sharedSecret, sessionSecret, SAS_INFO);
}

/** The first four bytes of the SAS key, big-endian, modulo 1,000,000. */
export function sasNumber(sasKey: Uint8Array): number {
  const first = new DataView(sasKey.buffer, sasKey.byteOffset, 4).getUint32(0, false);
  return first % 1_000_000;
}

/** Six decimal digits with leading zeros. */
export function formatSasCode(code: number): string {
  return String(code).padStart(6, "0");
}

/**
 * The transcript hash: HKDF, salted with the session secret, of the session id, the desktop's
 * session key, the phone's key and the SAS key, in this order (128 bytes).
 */
export function transcriptHash(
  sessionSecret: Uint8Array,
  sessionId: Uint8Array,
  desktopPubkeyHex: string,
  phonePubkeyHex: string,
  sasKey: Uint8Array,
): Uint8Array {
  const input = concatBytes(sessionId, hexInput(desktopPubkeyHex), hexInput(phonePubkeyHex), sasKey);
  try {
    return hkdfSha256(input, sessionSecret, TRANSCRIPT_INFO);
  } finally {
    input.fill(0);
  }
}

/** Equality of two byte strings in time that does not depend on where they differ. */
export function constantTimeEqual(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= (a[i] as number) ^ (b[i] as number);
  return diff === 0;
}
