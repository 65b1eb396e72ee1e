// Pairing messages travel in kind-24134 Nostr events whose content is the NIP-44 (version 2)
// encryption of the message's JSON text between the session key and the other side's key. Sealing
// the desktop's messages, and the checks every incoming event passes before it is decrypted: the
// same ones the desktop program's pairing core makes, so that nobody but the phone that answered
// the link can move the session on.
import { finalizeEvent, verifyEvent, type Event } from "nostr-tools/pure";
import { decrypt, encrypt, getConversationKey } from "nostr-tools/nip44";

export const PAIRING_EVENT_KIND = 24134;

/** NIP-44 version 2 payloads are 132 to 87,472 base64 characters long. */
export const MIN_CONTENT_LENGTH = 132;
export const MAX_CONTENT_LENGTH = 87_472;
export const MAX_PLAINTEXT_BYTES = 65_535;

/** An incoming pairing event, after its shape was checked. */
export type PairingEvent = Event;

/** A decrypted pairing message: a JSON object with a text `type`. */
export type OpenedMessage = Record<string, unknown> & { type: string };

/** The desktop's outgoing messages. */
export type OutgoingMessage =
  | { type: "sas-confirm"; transcript_hash: string }
  | { type: "payload"; payload_type: "custom"; payload: string }
  | { type: "abort"; reason: "user_denied" };

export interface EventCheck {
  /** The session's own public key: the "p" tag must name it. */
  ownPubkeyHex: string;
  /** The phone, once its offer was taken: only its events count then. */
  peerPubkeyHex: string | null;
  /** Ids of the events this session has already taken. */
  seenIds: ReadonlySet<string>;
}

const isText = (value: unknown): value is string => typeof value === "string";

function hasEventShape(value: unknown): value is PairingEvent {
  if (!value || typeof value !== "object") return false;
  const e = value as Record<string, unknown>;
  return (
    isText(e.id) &&
    isText(e.pubkey) &&
    isText(e.sig) &&
    isText(e.content) &&
    Number.isSafeInteger(e.kind) &&
    Number.isSafeInteger(e.created_at) &&
    Array.isArray(e.tags) &&
    e.tags.every((tag) => Array.isArray(tag) && tag.every(isText))
  );
}

/**
 * Why an incoming event is not taken, or null when it may be decrypted: its id and signature
 * verify, it was not taken before, it has the pairing kind and a "p" tag naming the session key,
 * it comes from the phone once the phone is known, and its content has the length of a NIP-44
 * payload.
 */
export function checkPairingEvent(value: unknown, check: EventCheck): string | null {
  if (!hasEventShape(value)) return "not an event";
  // A copy: verification caches its verdict on the object it is given.
  const event: PairingEvent = { ...value };
  if (!verifyEvent(event)) return "event verification failed";
  if (check.seenIds.has(event.id)) return "duplicate event id";
  if (event.kind !== PAIRING_EVENT_KIND) return `kind ${event.kind}`;
  if (!event.tags.some((tag) => tag[0] === "p" && tag[1] === check.ownPubkeyHex)) {
    return "event p-tag does not match our ephemeral pubkey";
  }
  if (check.peerPubkeyHex !== null && event.pubkey !== check.peerPubkeyHex) return "event from another key";
  const length = event.content.length;
  if (length < MIN_CONTENT_LENGTH || length > MAX_CONTENT_LENGTH) return `content of ${length} characters`;
  return null;
}

const encoder = new TextEncoder();

/**
 * The message of an event addressed to `secretKey`'s session, or null when it does not decrypt
 * under the conversation key with its author, is too long, or is not a JSON object with a text
 * `type`.
 */
export function openPairingMessage(secretKey: Uint8Array, event: Pick<PairingEvent, "pubkey" | "content">): OpenedMessage | null {
  let key: Uint8Array;
  try {
    key = getConversationKey(secretKey, event.pubkey);
  } catch {
    return null;
  }
  let plaintext: string;
  try {
    plaintext = decrypt(event.content, key);
  } catch {
    return null;
  } finally {
    key.fill(0);
  }
  if (encoder.encode(plaintext).length > MAX_PLAINTEXT_BYTES) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(plaintext);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return null;
  const message = parsed as Record<string, unknown>;
  return isText(message.type) ? (message as OpenedMessage) : null;
}

export interface SealingKeys {
  secretKey: Uint8Array;
  publicKeyHex: string;
  peerPubkeyHex: string | null;
}

/** A whole number from 0 to 30, evenly drawn. */
function randomBackdate(random: (bytes: Uint8Array) => Uint8Array): number {
  const byte = new Uint8Array(1);
  for (;;) {
    const value = (random(byte)[0] as number) & 0x1f;
    if (value <= 30) return value;
  }
}

export const cryptoRandom = (bytes: Uint8Array): Uint8Array => crypto.getRandomValues(bytes);

/**
 * The signed event carrying `message` to the peer: kind 24134, one "p" tag naming the peer (none
 * while the peer is unknown, when only an abort may be sealed), `created_at` up to 30 seconds in
 * the past.
 */
export function sealPairingMessage(
  keys: SealingKeys,
  message: OutgoingMessage,
  nowSeconds: number = Math.floor(Date.now() / 1000),
  random: (bytes: Uint8Array) => Uint8Array = cryptoRandom,
): PairingEvent {
  if (keys.peerPubkeyHex === null && message.type !== "abort") throw new Error("pairing peer is unknown");
  const recipient = keys.peerPubkeyHex ?? keys.publicKeyHex;
  const conversation = getConversationKey(keys.secretKey, recipient);
  let content: string;
  try {
    content = encrypt(JSON.stringify(message), conversation);
  } finally {
    conversation.fill(0);
  }
  const signed = finalizeEvent(
    {
      kind: PAIRING_EVENT_KIND,
      content,
      tags: keys.peerPubkeyHex === null ? [] : [["p", keys.peerPubkeyHex]],
      created_at: nowSeconds - randomBackdate(random),
    },
    keys.secretKey,
  );
  const { id, pubkey, created_at, kind, tags, sig } = signed;
  return { id, pubkey, created_at, kind, tags, content: signed.content, sig };
}
