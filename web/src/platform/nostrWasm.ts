// libsecp256k1 compiled to WebAssembly (inlined in the bundle, no fetch), loaded once for the page
// and shared by whoever checks or makes signatures in this thread. Several times faster than the
// plain-JavaScript curve code, and it needs no precomputed tables, which take the JavaScript code
// about 100 ms to build on first use.

import { initNostrWasm, type Nostr } from "nostr-wasm";

let loading: Promise<Nostr | null> | undefined;

/** The loaded module, or null where it cannot be loaded (callers fall back to JavaScript). */
export function loadNostrWasm(): Promise<Nostr | null> {
  loading ??= Promise.resolve()
    .then(() => initNostrWasm())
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
