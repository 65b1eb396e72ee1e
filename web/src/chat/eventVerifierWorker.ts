// A worker that checks event signatures for the page's main thread. It is bundled into the main
// script and started from there (see verifierPool.ts): the page ships no separate worker file.

import { loadEventVerifier, verifyEventSignature } from "./eventVerifier";
import type { RelayEvent } from "./events";

/** What the page asks: check this event. */
export interface VerifyRequest {
  seq: number;
  event: RelayEvent;
}

/**
 * What the worker says: once, that its checks are loaded (from then on it is sent events); then
 * per request its number and the check's outcome.
 */
export type VerifyAnswer = { ready: true } | { seq: number; valid: boolean };

const scope = self as unknown as {
  onmessage: ((message: MessageEvent<VerifyRequest>) => void) | null;
  postMessage(answer: VerifyAnswer): void;
};

const ready = loadEventVerifier();
void ready.then(() => scope.postMessage({ ready: true }));

scope.onmessage = (message) => {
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
