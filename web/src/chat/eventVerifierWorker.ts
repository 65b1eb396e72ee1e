// A worker that checks event signatures for the page's main thread. It is bundled into the main
// script and started from there (see verifierPool.ts): the page ships no separate worker file. Its
// first message is the WebAssembly module's bytes (a worker made from inline code has no address
// to fetch the module from); it says it is ready once its checks are loaded.

import { loadEventVerifier, verifyEventSignature } from "./eventVerifier";
import type { RelayEvent } from "./events";
import { setNostrWasmSource, type NostrWasmBytes } from "../platform/nostrWasm";

/** What the page asks: check these events (each with its number). */
export interface VerifyRequest {
  batch: { seq: number; event: RelayEvent }[];
}

/** The page's first message: the module's bytes, or null where it has none (checks in JavaScript). */
export interface VerifierModule {
  module: NostrWasmBytes | null;
}

/**
 * What the worker says: once, that its checks are loaded (from then on it is sent events); then
 * per request, in one message, each event's number and its check's outcome.
 */
export type VerifyAnswer = { ready: true } | { answers: { seq: number; valid: boolean }[] };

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
  const { batch } = message.data;
  void ready.then(() => {
    const answers = batch.map(({ seq, event }) => {
      let valid: boolean;
      try {
        valid = verifyEventSignature(event);
      } catch {
        valid = false;
      }
      return { seq, valid };
    });
    scope.postMessage({ answers });
  });
};
