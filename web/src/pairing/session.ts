// One pairing session of the browser client: a fresh session key pair, a fresh secret carried in
// the link, the session id derived from it, and what the phone's offer adds.
import { bytesToHex } from "@noble/hashes/utils.js";
import { schnorr, secp256k1 } from "@noble/curves/secp256k1.js";
import { buildPairingUri } from "./links";
import { deriveSessionId } from "./derivations";
import { cryptoRandom } from "./envelope";

export type PairingSessionState = "waiting" | "confirming" | "transferring" | "payload" | "complete";

export interface PairingSessionRecord {
  ephemeralSecretHex: string;
  ephemeralPubkeyHex: string;
  sessionSecretHex: string;
  sessionId: Uint8Array;
  relayUrl: string;
  qrUri: string;
  peerPubkeyHex: string | null;
  sasInput: Uint8Array | null;
  sasCode: string | null;
  state: PairingSessionState;
  /** The bytes behind `ephemeralSecretHex` and `sessionSecretHex`, wiped when the session ends. */
  secretKey: Uint8Array;
  sessionSecret: Uint8Array;
}

/** 32 random bytes that are a valid secp256k1 secret key. */
function drawSecretKey(random: (bytes: Uint8Array) => Uint8Array): Uint8Array {
  for (;;) {
    const candidate = random(new Uint8Array(32));
    if (secp256k1.utils.isValidSecretKey(candidate)) return candidate;
    candidate.fill(0);
  }
}

/** 32 random bytes, not all zero (a link with a zero secret is refused). */
function drawSecret(random: (bytes: Uint8Array) => Uint8Array): Uint8Array {
  for (;;) {
    const candidate = random(new Uint8Array(32));
    if (candidate.some((b) => b !== 0)) return candidate;
  }
}

export function createPairingSession(
  relayUrl: string,
  random: (bytes: Uint8Array) => Uint8Array = cryptoRandom,
): PairingSessionRecord {
  const secretKey = drawSecretKey(random);
  const sessionSecret = drawSecret(random);
  const ephemeralPubkeyHex = bytesToHex(schnorr.getPublicKey(secretKey));
  const sessionSecretHex = bytesToHex(sessionSecret);
  return {
    ephemeralSecretHex: bytesToHex(secretKey),
    ephemeralPubkeyHex,
    sessionSecretHex,
    sessionId: deriveSessionId(sessionSecret),
    relayUrl,
    qrUri: buildPairingUri(ephemeralPubkeyHex, sessionSecretHex, relayUrl),
    peerPubkeyHex: null,
    sasInput: null,
    sasCode: null,
    state: "waiting",
    secretKey,
    sessionSecret,
  };
}

/** Wipes the session's key material. */
export function wipePairingSession(session: PairingSessionRecord): void {
  session.secretKey.fill(0);
  session.sessionSecret.fill(0);
  session.sessionId.fill(0);
  session.sasInput?.fill(0);
  session.sasInput = null;
}
