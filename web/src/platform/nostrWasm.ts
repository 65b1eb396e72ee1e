// libsecp256k1 compiled to WebAssembly, loaded once for the page and shared by whoever checks or
// makes signatures in this thread. Several times faster than the plain-JavaScript curve code, and
// it needs no precomputed tables, which take the JavaScript code about 100 ms to build on first use.
//
// The module is a file of the page's own (not inlined in the main script, which it would make 40 %
// larger to parse at every start): it is fetched the first time someone asks for it, that is when
// the chat connects or a browser identity is made. A worker has no address to fetch it from; the
// page hands it the bytes (`setNostrWasmSource`).

import { NostrWasm, type Nostr } from "nostr-wasm";
import moduleUrl from "nostr-wasm/secp256k1.wasm?url";

/** The module's bytes. */
export type NostrWasmBytes = ArrayBuffer | Uint8Array<ArrayBuffer>;

/** Where the module's bytes come from; null where there are none (callers fall back to JavaScript). */
export type NostrWasmSource = () => Promise<NostrWasmBytes | null>;

/** The boot script's fetch of the module, until it is taken; `here` once its bytes have come. */
type EarlyFetch = Promise<ArrayBuffer | null> & { here?: boolean };

function earlyFetch(): EarlyFetch | undefined {
  return typeof window === "undefined" ? undefined : (window as { __tavrinEarlyWasm?: EarlyFetch }).__tavrinEarlyWasm;
}

/**
 * True when the module's bytes are in the page already (the boot script's fetch has answered
 * with them): loading it then takes a few milliseconds, its compiling and instantiating.
 */
export function nostrWasmBytesHere(): boolean {
  return earlyFetch()?.here === true;
}

/**
 * The default source: the build's file, fetched from the page's origin (by the document's boot
 * script, beside the scripts, when it could; here otherwise); null when it is not there.
 */
export async function fetchNostrWasmModule(): Promise<ArrayBuffer | null> {
  const early = earlyFetch();
  if (early !== undefined) {
    delete (window as { __tavrinEarlyWasm?: unknown }).__tavrinEarlyWasm;
    const fetched = await early.catch(() => null);
    if (fetched !== null) return fetched;
  }
  if (typeof fetch !== "function" || typeof location === "undefined") return null;
  const response = await fetch(new URL(moduleUrl, location.href));
  if (!response.ok) return null;
  return response.arrayBuffer();
}

let source: NostrWasmSource = fetchNostrWasmModule;
let bytes: Promise<NostrWasmBytes | null> | undefined;
let loading: Promise<Nostr | null> | undefined;

/**
 * Where the module comes from from now on (a worker: what the page sent it; tests: the file). Only
 * before the first load; the module in use stays.
 */
export function setNostrWasmSource(next: NostrWasmSource): void {
  source = next;
  bytes = undefined;
  loading = undefined;
}

/** The module's bytes, fetched once; null where they cannot be had. Never fails. */
export function nostrWasmBytes(): Promise<NostrWasmBytes | null> {
  bytes ??= Promise.resolve()
    .then(() => source())
    .catch(() => null);
  return bytes;
}

/** The loaded module, or null where it cannot be loaded (callers fall back to JavaScript). */
export function loadNostrWasm(): Promise<Nostr | null> {
  loading ??= nostrWasmBytes()
    .then((module) => (module === null ? null : NostrWasm(module)))
    .catch(() => null);
  return loading;
}

// The module has a fixed heap of about 1 MiB and cannot grow it: an event whose serialisation
// could come near it (escaping can make a character six bytes) must take the JavaScript code.
const WASM_MAX_CHARS = 128 * 1024;

/** True when the event is small enough for the WebAssembly module to hash. */
export function fitsNostrWasm(event: { content: string; tags: string[][] }): boolean {
  let length = event.content.length;
  for (const tag of event.tags) for (const entry of tag) length += entry.length + 3;
  return length < WASM_MAX_CHARS;
}
