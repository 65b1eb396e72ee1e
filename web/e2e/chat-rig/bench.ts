// Measuring the live chat model inside the rig (`?bench=1`): the time of every handler call the
// model gets from its relay client, of every batch it applies at a frame, and the React commits
// per display frame. Signature checks happen in the relay client before a handler is called, so
// none of this includes them.
import { pageRelayModelDeps } from "../../src/chat/useCommunityRelay";
import type { RelayModelDeps } from "../../src/chat/relayModel";
import type { RelayClientHandlers } from "../../src/chat/relayClient";
import { eventVerifierBackend, verifyEventSignature } from "../../src/chat/eventVerifier";
import { verifierWorkers } from "../../src/chat/verifierPool";
import type { RelayEvent } from "../../src/chat/events";

export interface RigBench {
  /** Per handler name, the milliseconds of each call. */
  handlers: Record<string, number[]>;
  /** Each applied frame batch: its milliseconds and how many messages were queued for it. */
  batches: { ms: number; size: number }[];
  /** performance.now() of each React commit of the model's state. */
  commits: number[];
  /** The display frame (counted by requestAnimationFrame) of each React commit. */
  commitFrames: number[];
  /** Notes a React commit of the model's state. */
  recordCommit(): void;
  /** performance.now() of the first call of each handler and of each boot phase ("relay:connected"). */
  marks: Record<string, number>;
  reset(): void;
  /** Milliseconds the page's signature check alone takes over fresh copies of the events. */
  verify(events: RelayEvent[]): { ms: number; backend: string };
  /** How many workers check the relay client's events (0: it checks them in the page's thread). */
  verifierWorkers?(): number;
}

export function rigBench(): RigBench {
  let frame = 0;
  const tick = () => {
    frame += 1;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const bench: RigBench = {
    handlers: {},
    batches: [],
    commits: [],
    commitFrames: [],
    recordCommit() {
      bench.commits.push(performance.now());
      bench.commitFrames.push(frame);
    },
    marks: {},
    reset() {
      bench.handlers = {};
      bench.batches = [];
      bench.commits = [];
      bench.commitFrames = [];
    },
    verify(events) {
      const copies = events.map((e) => JSON.parse(JSON.stringify(e)) as RelayEvent);
      const started = performance.now();
      let valid = 0;
      for (const e of copies) if (verifyEventSignature(e)) valid += 1;
      const ms = performance.now() - started;
      if (valid !== copies.length) throw new Error(`only ${valid} of ${copies.length} verified`);
      return { ms, backend: eventVerifierBackend() };
    },
    verifierWorkers,
  };
  return bench;
}

/** The page's services with every handler and frame callback timed into `bench`. */
export function benchRelayModelDeps(bench: RigBench): RelayModelDeps {
  const deps = pageRelayModelDeps();
  let queued = 0;
  return {
    ...deps,
    recordBootPhase(phase, detail) {
      bench.marks[detail === undefined ? phase : `${phase}:${detail}`] ??= performance.now();
      deps.recordBootPhase(phase, detail);
    },
    createClient(tenantUrl, sign, handlers) {
      const timed: RelayClientHandlers = {};
      for (const [name, handler] of Object.entries(handlers) as [keyof RelayClientHandlers, (...args: unknown[]) => void][]) {
        (timed as Record<string, (...args: unknown[]) => void>)[name] = (...args: unknown[]) => {
          if (name === "onMessage") queued += 1;
          const started = performance.now();
          bench.marks[name] ??= started;
          handler(...args);
          (bench.handlers[name] ??= []).push(performance.now() - started);
        };
      }
      return deps.createClient(tenantUrl, sign, timed);
    },
    nextFrame(callback) {
      return deps.nextFrame(() => {
        const size = queued;
        queued = 0;
        const started = performance.now();
        callback();
        bench.batches.push({ ms: performance.now() - started, size });
      });
    },
  };
}
