// A worker that checks event signatures for the page's main thread. It is bundled into the main
// script and started from there (see verifierPool.ts): the page ships no separate worker file. Its
// first message is the WebAssembly module's bytes (a worker made from inline code has no address
// to fetch the module from); it says it is ready once its checks are loaded.

import { loadEventVerifier, verifyEventSignature } from "./eventVerifier";
import type { RelayEvent } from "./events";
import { setNostrWasmSource, type NostrWasmBytes } from "../platform/nostrWasm";

/** What the page asks: check this event. */
export interface VerifyRequest {
  seq: number;
  event: RelayEvent;
}

/** The page's first message: the module's bytes, or null where it has none (checks in JavaScript). */
export interface VerifierModule {
  module: NostrWasmBytes | null;
}

/**
 * What the worker says: once, that its checks are loaded (from then on it is sent events); then
 * per request its number and the check's outcome.
 */
export type VerifyAnswer = { ready: true } | { seq: number; valid: boolean };

const scope = self as unknown as {
  onmessage: ((message: MessageEvent<VerifyRequest | VerifierModule>) => void) | null;
  postMessage(answer: VerifyAnswer): void;
};

let given: (module: NostrWasmBytes | null) => void = () => {};
const module = new Promise<NostrWasmBytes | null>((resolve) => (given = resolve));
setNostrWasmSource(() => module);
const ready = loadEventVerifier();
void ready.then(() => scope.postMessage({ ready: true }));

scope.onmessage = (message) => {
  if ("module" in message.data) {
    given(message.data.module);
    return;
  }
  const { seq, event } = message.data;
  void ready.then(() => {
    let valid: boolean;
    try {
      valid = verifyEventSignature(event);
    } catch {
      valid = false;
    }
    scope.postMessage({ seq, valid });
  });
};
