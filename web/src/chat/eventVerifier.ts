// Id and signature check of every event the relay hands the page: the NIP-01 id must be the SHA-256
// of the event's canonical serialisation, and the signature a valid BIP-340 signature of that id
// under its author key. The check runs in libsecp256k1 compiled to WebAssembly (inlined in the
// bundle, no fetch), several times faster than the plain-JavaScript one, which stands in while the
// WebAssembly module is not loaded or could not be.

import { verifyEvent as verifyInJavaScript } from "nostr-tools/pure";
import { setNostrWasm, verifyEvent as verifyInWasm } from "nostr-tools/wasm";
import { fitsNostrWasm, loadNostrWasm } from "../platform/nostrWasm";
import type { RelayEvent } from "./events";

const HEX_64 = /^[0-9a-f]{64}$/;
const HEX_128 = /^[0-9a-f]{128}$/;

// Recently verified events by id, so an event that arrives on two subscriptions is checked once.
const REMEMBERED = 4096;

let wasmReady = false;
let loading: Promise<void> | undefined;
let loaded = false;
/** What is kept of a checked event: every field its id covers, its key and its signature. */
export type SignedFields = Pick<RelayEvent, "pubkey" | "sig" | "kind" | "created_at" | "content" | "tags">;

const verified = new Map<string, SignedFields>();

function sameTags(a: readonly (readonly string[])[], b: readonly (readonly string[])[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) {
    const x = a[i]!;
    const y = b[i]!;
    if (x === y) continue;
    if (x.length !== y.length) return false;
    for (let j = 0; j < x.length; j += 1) if (x[j] !== y[j]) return false;
  }
  return true;
}

/**
 * The event is the one kept: the same fields under its id, the same key and signature. Its id then
 * is the same hash, so it needs no hashing of its own.
 */
export function sameSignedEvent(known: SignedFields, event: RelayEvent): boolean {
  return (
    known.pubkey === event.pubkey &&
    known.sig === event.sig &&
    known.kind === event.kind &&
    known.created_at === event.created_at &&
    known.content === event.content &&
    sameTags(known.tags, event.tags)
  );
}

/**
 * Loads the WebAssembly backend once. Never fails: without it, events are checked in JavaScript.
 */
export function loadEventVerifier(): Promise<void> {
  loading ??= loadNostrWasm()
    .then((instance) => {
      if (instance === null) return;
      setNostrWasm(instance);
      wasmReady = true;
    })
    .catch(() => undefined)
    .finally(() => {
      loaded = true;
    });
  return loading;
}

/** While the backend loads, the end of its load; null before it was asked for and once it is done. */
export function eventVerifierLoading(): Promise<void> | null {
  return loaded ? null : (loading ?? null);
}

/** Which backend checks events now (for the benchmark and the tests). */
export function eventVerifierBackend(): "wasm" | "javascript" {
  return wasmReady ? "wasm" : "javascript";
}

/** Keeps a verified event in the memory of recently verified ones. */
export function rememberVerified(event: RelayEvent): void {
  if (verified.size >= REMEMBERED) {
    const oldest = verified.keys().next().value;
    if (oldest !== undefined) verified.delete(oldest);
  }
  const { pubkey, sig, kind, created_at, content, tags } = event;
  verified.set(event.id, { pubkey, sig, kind, created_at, content, tags });
}

/** The backend's check alone, without the memory of verified events. */
export function verifyEventSignature(event: RelayEvent): boolean {
  // The WebAssembly wrapper reads hex leniently (upper case, stray characters, short texts), so
  // only the canonical lower-case forms of the exact lengths go to either backend.
  if (!HEX_64.test(event.id) || !HEX_64.test(event.pubkey) || !HEX_128.test(event.sig)) return false;
  if (wasmReady && fitsNostrWasm(event)) return verifyInWasm(event);
  // A fresh object: the JavaScript check trusts a mark that an earlier check left on the event.
  const { id, pubkey, created_at, kind, tags, content, sig } = event;
  return verifyInJavaScript({ id, pubkey, created_at, kind, tags, content, sig });
}

/**
 * True when this very event (the same id, fields, key and signature) was verified a moment ago, so
 * it need not be verified again.
 */
export function wasVerified(event: RelayEvent): boolean {
  const known = verified.get(event.id);
  return known !== undefined && sameSignedEvent(known, event);
}

/**
 * True when the event's id and signature are valid. An event whose id, fields, key and signature
 * match one verified a moment ago is not verified again.
 */
export function verifyRelayEvent(event: RelayEvent): boolean {
  if (wasVerified(event)) return true;
  if (!verifyEventSignature(event)) return false;
  rememberVerified(event);
  return true;
}
