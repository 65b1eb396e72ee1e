import { getEventHash, generateSecretKey, getPublicKey } from "nostr-tools/pure";
import { schnorr } from "@noble/curves/secp256k1.js";
import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";
import { invoke, isNativeShell } from "./bridge";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { PREVIEW_HOST } from "./buildConfig";
import { loadWrappingKey, wrappingKey } from "./wrappingKey";
import { fitsNostrWasm, loadNostrWasm } from "./nostrWasm";

export interface IdentityInfo {
  publicKey: string;
  created: boolean;
}

export interface SignRequest {
  kind: number;
  content: string;
  tags: string[][];
  createdAt?: number;
}

export interface SignedEvent {
  id: string;
  pubkey: string;
  created_at: number;
  kind: number;
  tags: string[][];
  content: string;
  sig: string;
}

export interface KeyPair {
  publicKey: string;
  secretKey: string;
}

export const PREVIEW_IDENTITY_REQUIRED_MESSAGE =
  "Preview identity is required and was not mapped for this signed-in user.";

export class PreviewIdentityRequiredError extends Error {
  readonly code = "preview_identity_required";
  constructor(message: string = PREVIEW_IDENTITY_REQUIRED_MESSAGE) {
    super(message);
    this.name = "PreviewIdentityRequiredError";
  }
}

export function isPreviewIdentityRequired(error: unknown): boolean {
  return (
    error instanceof PreviewIdentityRequiredError ||
    (error instanceof Error && error.name === "PreviewIdentityRequiredError")
  );
}

function pageHost(): string {
  return typeof window === "undefined" ? "" : window.location.hostname;
}

export function isPreviewHost(host: string = pageHost()): boolean {
  if (!PREVIEW_HOST) return false;
  return host === PREVIEW_HOST || host.endsWith(`.${PREVIEW_HOST}`);
}

export interface IdentityPolicy {
  importHostIdentity: boolean;
  allowMint: boolean;
  reconcileCached: boolean;
}

export function identityPolicyForHost(host: string): IdentityPolicy {
  return isPreviewHost(host)
    ? { importHostIdentity: true, allowMint: false, reconcileCached: true }
    : { importHostIdentity: false, allowMint: true, reconcileCached: false };
}

// ---- the browser-only identity record ---------------------------------------------------------

export const BROWSER_IDENTITY_KEY = "corvane-dev-identity";

interface WrappedSecret {
  alg: "AES-GCM";
  iv: string;
  data: string;
}

type StoredSecret = { plain: string } | { wrapped: WrappedSecret };

interface StoredRecord {
  publicKey: string;
  secret: StoredSecret;
}

const nonBlank = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

function readRecord(): StoredRecord | null {
  let parsed: unknown;
  try {
    const text = localStorage.getItem(BROWSER_IDENTITY_KEY);
    if (text === null) return null;
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== "object") return null;
  const record = parsed as Record<string, unknown>;
  if (!nonBlank(record.publicKey)) return null;
  const publicKey = record.publicKey.trim();
  const wrapped = record.wrappedSecretKey as Record<string, unknown> | undefined;
  if (wrapped && typeof wrapped === "object" && nonBlank(wrapped.iv) && nonBlank(wrapped.data)) {
    return { publicKey, secret: { wrapped: { alg: "AES-GCM", iv: wrapped.iv, data: wrapped.data } } };
  }
  // Records written before the secret was wrapped hold it in plain; they are rewritten on use.
  if (nonBlank(record.secretKey)) return { publicKey, secret: { plain: record.secretKey.trim() } };
  return null;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

async function storePair(pair: KeyPair): Promise<void> {
  const key = await wrappingKey();
  const iv = crypto.getRandomValues(new Uint8Array(12));
  // The public key is bound in as associated data, so a wrapped secret moved under another
  // public key no longer opens.
  const data = await crypto.subtle.encrypt(
    { name: "AES-GCM", iv, additionalData: encoder.encode(pair.publicKey) },
    key,
    encoder.encode(pair.secretKey),
  );
  const wrappedSecretKey: WrappedSecret = { alg: "AES-GCM", iv: bytesToBase64(iv), data: bytesToBase64(new Uint8Array(data)) };
  localStorage.setItem(BROWSER_IDENTITY_KEY, JSON.stringify({ publicKey: pair.publicKey, wrappedSecretKey }));
}

/**
 * The stored pair with its secret unwrapped, or null when there is no usable record. A wrapped
 * secret whose key is gone or that no longer opens counts as no record; a failing key store is an
 * error.
 */
async function loadPair(): Promise<KeyPair | null> {
  const record = readRecord();
  if (!record) return null;
  if ("plain" in record.secret) {
    const pair = { publicKey: record.publicKey, secretKey: record.secret.plain };
    await storePair(pair);
    return pair;
  }
  const key = await loadWrappingKey();
  if (!key) return null;
  try {
    const { iv, data } = record.secret.wrapped;
    const plain = await crypto.subtle.decrypt(
      { name: "AES-GCM", iv: base64ToBytes(iv), additionalData: encoder.encode(record.publicKey) },
      key,
      base64ToBytes(data),
    );
    const secretKey = decoder.decode(plain);
    return nonBlank(secretKey) ? { publicKey: record.publicKey, secretKey } : null;
  } catch {
    return null;
  }
}

// Browser identity operations run one at a time, so two early callers never mint two pairs.
let queue: Promise<unknown> = Promise.resolve();
function exclusive<T>(work: () => Promise<T>): Promise<T> {
  const run = queue.then(work, work);
  queue = run.catch(() => {});
  return run;
}

/** The preview server's pair for the signed-in user, or null (any failure yields null). */
export async function fetchPreviewIdentity(): Promise<KeyPair | null> {
  try {
    const response = await fetch("/__dev/desktop-identity", { credentials: "same-origin", cache: "no-store" });
    if (!response.ok) return null;
    const body = (await response.json()) as Record<string, unknown> | null;
    if (!body || !nonBlank(body.secretKey) || !nonBlank(body.publicKey)) return null;
    return { publicKey: body.publicKey.trim(), secretKey: body.secretKey.trim() };
  } catch {
    return null;
  }
}

async function ensureBrowserIdentityNow(): Promise<IdentityInfo> {
  const policy = identityPolicyForHost(pageHost());
  const stored = await loadPair();
  if (policy.importHostIdentity && (policy.reconcileCached || !stored)) {
    const pair = await fetchPreviewIdentity();
    if (pair) {
      await storePair(pair);
      return { publicKey: pair.publicKey, created: false };
    }
    if (!stored && !policy.allowMint) throw new PreviewIdentityRequiredError();
  }
  if (stored) return { publicKey: stored.publicKey, created: false };
  if (!policy.allowMint) throw new PreviewIdentityRequiredError();
  const secret = generateSecretKey();
  const pair = { publicKey: await publicKeyOf(secret), secretKey: bytesToHex(secret) };
  secret.fill(0);
  await storePair(pair);
  return { publicKey: pair.publicKey, created: true };
}

/** The x-only public key of a secret: through libsecp256k1 where it loads, else in JavaScript. */
async function publicKeyOf(secret: Uint8Array): Promise<string> {
  const wasm = await loadNostrWasm();
  if (wasm) {
    try {
      return bytesToHex(wasm.getPublicKey(secret));
    } catch {
      // Checked again, and reported, by the JavaScript code.
    }
  }
  return getPublicKey(secret);
}

/**
 * The event signed with the pair: through libsecp256k1 where it loads and the event fits its heap,
 * else in JavaScript. Either way a BIP-340 signature with fresh auxiliary randomness.
 */
async function signWithPair(pair: KeyPair, unsigned: Omit<SignedEvent, "id" | "sig">): Promise<SignedEvent> {
  const wasm = fitsNostrWasm(unsigned) ? await loadNostrWasm() : null;
  const secret = hexToBytes(pair.secretKey);
  try {
    if (wasm) {
      const event = { ...unsigned, id: "", sig: "" };
      try {
        wasm.finalizeEvent(event, secret);
      } catch {
        event.pubkey = "";
      }
      // A stored pair whose keys do not match signs as before: under the stored public key.
      if (event.pubkey === pair.publicKey) return { id: event.id, ...unsigned, sig: event.sig };
    }
    const id = getEventHash(unsigned);
    const sig = bytesToHex(schnorr.sign(hexToBytes(id), secret));
    return { id, ...unsigned, sig };
  } finally {
    secret.fill(0);
  }
}

/** The browser-only identity: imported on the preview host, else the stored one, else a new one. */
export function ensureBrowserIdentity(): Promise<IdentityInfo> {
  return exclusive(ensureBrowserIdentityNow);
}

/** The stored browser-only pair (for handing it to the phone), or null. */
export function loadBrowserIdentity(): Promise<KeyPair | null> {
  return exclusive(loadPair);
}

/** The stored browser identity's public key without fetching or generating anything. */
export function cachedBrowserIdentity(): IdentityInfo | null {
  if (typeof window === "undefined" || isNativeShell()) return null;
  const record = readRecord();
  return record ? { publicKey: record.publicKey, created: false } : null;
}

// ---- the two operations page code uses --------------------------------------------------------

interface NativeIdentityInfo {
  public_key: string;
  created: boolean;
}

declare global {
  interface Window {
    /** The identity request the document's boot script made in the desktop program, not taken yet. */
    __tavrinEarlyIdentity?: Promise<unknown>;
  }
}

async function nativeIdentity(asked?: Promise<unknown>): Promise<IdentityInfo> {
  const reply = (await (asked ?? invoke<NativeIdentityInfo>("identity_get_or_create"))) as NativeIdentityInfo;
  return { publicKey: reply.public_key, created: reply.created };
}

// The identity asked for while the page boots, before React first renders, so that the first
// native round trip overlaps the render instead of waiting for the relay model's mount.
let earlyIdentity: Promise<IdentityInfo> | null = null;

/**
 * In the desktop program: asks for the identity now, or takes the request the document's boot
 * script already made; the next `getOrCreateIdentity` takes the answer.
 */
export function requestIdentityEarly(): void {
  if (earlyIdentity || !isNativeShell()) return;
  const asked = window.__tavrinEarlyIdentity;
  delete window.__tavrinEarlyIdentity;
  const request = nativeIdentity(asked);
  // Its failure is the taker's to see; until it is taken nothing else waits on it.
  request.catch(() => undefined);
  earlyIdentity = request;
}

/** The member's identity: the desktop program's key pair, or the browser-only one. */
export async function getOrCreateIdentity(): Promise<IdentityInfo> {
  if (earlyIdentity) {
    const request = earlyIdentity;
    earlyIdentity = null;
    return request;
  }
  if (!isNativeShell()) return ensureBrowserIdentity();
  return nativeIdentity();
}

/** A complete signed Nostr event for the request. In the desktop build the secret stays native. */
export async function signEvent(request: SignRequest): Promise<SignedEvent> {
  if (isNativeShell()) {
    const native: Record<string, unknown> = { kind: request.kind, content: request.content, tags: request.tags };
    if (request.createdAt !== undefined) native.created_at = request.createdAt;
    return invoke<SignedEvent>("identity_sign_event", { request: native });
  }
  return signEventInPage(request);
}

export function signEventInPage(request: SignRequest): Promise<SignedEvent> {
  return exclusive(async () => {
    let pair = await loadPair();
    if (!pair) {
      await ensureBrowserIdentityNow();
      pair = await loadPair();
      if (!pair) throw new Error("browser identity: the stored identity could not be read back");
    }
    const unsigned = {
      pubkey: pair.publicKey,
      created_at: request.createdAt ?? Math.floor(Date.now() / 1000),
      kind: request.kind,
      tags: request.tags,
      content: request.content,
    };
    return signWithPair(pair, unsigned);
  });
}
