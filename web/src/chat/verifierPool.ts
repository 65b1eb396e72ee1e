// Signature checks of relay events off the main thread: a few workers (bundled into the main
// script through an inlined module, so the page still ships its fixed set of files) check fresh
// events, while the memory of recently verified events stays here. Where workers are unavailable
// (no Worker, a single core, a worker that cannot start) the check runs in this thread exactly as
// before, and its outcome is known at once. So it does until a worker has loaded its checks: a
// start does not wait for the workers, which take a while to load on a busy machine, and they are
// started only once this thread's checks have loaded. The workers get the WebAssembly module's
// bytes from here, fetched once for the page. A worker has one request at a time: events that
// come while it checks one go together in its next request, so a burst of thousands costs the
// page a few messages, not one each, and a lone event goes at once.

import VerifierWorker from "./eventVerifierWorker?worker&inline";
import type { VerifierModule, VerifyAnswer, VerifyRequest } from "./eventVerifierWorker";
import { nostrWasmBytes, type NostrWasmBytes } from "../platform/nostrWasm";
import { loadEventVerifier, rememberVerified, sameSignedEvent, verifyEventSignature, verifyRelayEvent, wasVerified, type SignedFields } from "./eventVerifier";
import type { RelayEvent } from "./events";

/** Checks events elsewhere; the outcome always comes (a failing backend checks in this thread). */
export interface VerifierPool {
  /** The outcome to come, or null when no worker can take the event now (check it here). */
  verify(event: RelayEvent): Promise<boolean> | null;
}

const MAX_WORKERS = 4;
/** A worker that answers nothing for this long is given up; its checks run in this thread. */
export const WORKER_STALL_MS = 10_000;

interface Job {
  event: RelayEvent;
  resolve(valid: boolean): void;
}

interface Slot {
  worker: Worker;
  /** Everything asked of it and not answered yet: sent, or waiting in `next`. */
  jobs: Map<number, Job>;
  /** Events for its next request, sent when it answers the one it has. */
  next: VerifyRequest["batch"];
  /** It has a request it has not answered yet. */
  busy: boolean;
  alive: boolean;
  /** The worker said its checks are loaded. */
  ready: boolean;
  stall: ReturnType<typeof setTimeout> | null;
}

class WorkerPool implements VerifierPool {
  private readonly slots: Slot[] = [];
  private seq = 0;

  constructor(size: number, start: () => Worker) {
    for (let i = 0; i < size; i += 1) {
      let worker: Worker;
      try {
        worker = start();
      } catch {
        break;
      }
      const slot: Slot = { worker, jobs: new Map(), next: [], busy: false, alive: true, ready: false, stall: null };
      worker.onmessage = (message: MessageEvent<VerifyAnswer>) => this.answered(slot, message.data);
      worker.onerror = () => this.fail(slot);
      worker.onmessageerror = () => this.fail(slot);
      this.slots.push(slot);
    }
  }

  /** Hands every worker the module's bytes (its first message). */
  give(module: NostrWasmBytes | null): void {
    for (const slot of this.slots) {
      if (!slot.alive) continue;
      try {
        slot.worker.postMessage({ module } satisfies VerifierModule);
      } catch {
        this.fail(slot);
      }
    }
  }

  get size(): number {
    return this.slots.filter((slot) => slot.alive).length;
  }

  get readySize(): number {
    return this.slots.filter((slot) => slot.alive && slot.ready).length;
  }

  verify(event: RelayEvent): Promise<boolean> | null {
    // An idle worker first; else the one with the least to do.
    let chosen: Slot | undefined;
    for (const slot of this.slots) {
      if (!slot.alive || !slot.ready) continue;
      if (chosen === undefined || (chosen.busy && (!slot.busy || slot.jobs.size < chosen.jobs.size))) chosen = slot;
    }
    if (chosen === undefined) return null;
    const slot = chosen;
    const seq = (this.seq += 1);
    return new Promise<boolean>((resolve) => {
      slot.jobs.set(seq, { event, resolve });
      if (slot.busy) slot.next.push({ seq, event });
      else this.send(slot, [{ seq, event }]);
    });
  }

  private send(slot: Slot, batch: VerifyRequest["batch"]): void {
    slot.busy = true;
    try {
      slot.worker.postMessage({ batch } satisfies VerifyRequest);
    } catch {
      this.fail(slot);
      return;
    }
    if (slot.stall === null) this.watch(slot);
  }

  private answered(slot: Slot, answer: VerifyAnswer): void {
    if ("ready" in answer) {
      slot.ready = true;
      return;
    }
    if (!slot.alive) return;
    if (slot.stall !== null) clearTimeout(slot.stall);
    slot.stall = null;
    slot.busy = false;
    const done: [Job, boolean][] = [];
    for (const { seq, valid } of answer.answers) {
      const job = slot.jobs.get(seq);
      if (job === undefined) continue;
      slot.jobs.delete(seq);
      done.push([job, valid === true]);
    }
    if (slot.next.length > 0) this.send(slot, slot.next.splice(0));
    else if (slot.jobs.size > 0) this.watch(slot);
    for (const [job, valid] of done) job.resolve(valid);
  }

  private watch(slot: Slot): void {
    slot.stall = setTimeout(() => this.fail(slot), WORKER_STALL_MS);
  }

  /** Gives a worker up: what it still had to check is checked here, in the order it was asked. */
  private fail(slot: Slot): void {
    if (!slot.alive) return;
    slot.alive = false;
    if (slot.stall !== null) clearTimeout(slot.stall);
    slot.stall = null;
    slot.worker.onmessage = null;
    slot.worker.onerror = null;
    slot.worker.onmessageerror = null;
    slot.worker.terminate();
    const jobs = [...slot.jobs.values()];
    slot.jobs.clear();
    slot.next = [];
    for (const job of jobs) job.resolve(verifyEventSignature(job.event));
  }
}

let pool: VerifierPool | null | undefined;

function workerCount(): number {
  const cores = typeof navigator === "undefined" ? 1 : navigator.hardwareConcurrency || 1;
  return Math.min(MAX_WORKERS, cores - 1);
}

function currentPool(): VerifierPool | null {
  if (pool !== undefined) return pool;
  pool = null;
  const size = workerCount();
  if (typeof Worker !== "undefined" && size > 0) {
    const workers = new WorkerPool(size, () => new VerifierWorker({ name: "event-verifier" }));
    if (workers.size > 0) {
      pool = workers;
      void nostrWasmBytes().then((module) => workers.give(module));
    }
  }
  return pool;
}

let starting = false;

/**
 * Sets where fresh events are checked: a pool, or null for this thread. Undefined goes back to
 * the default (workers where the page can start them, once asked to).
 */
export function setVerifierPool(next: VerifierPool | null | undefined): void {
  pool = next;
  starting = false;
}

/**
 * Starts the workers once this thread's own checks have loaded (they compile the same module, and
 * on a busy machine five compiles at once hold up the first events, which are checked here until
 * a worker is ready); safe to call again.
 */
export function startEventVerifiers(): void {
  if (pool !== undefined || starting) return;
  starting = true;
  void loadEventVerifier().then(() => {
    if (!starting) return;
    starting = false;
    currentPool();
  });
}

/** How many workers check events now; 0 when the checks run in this thread. */
export function verifierWorkers(): number {
  return pool instanceof WorkerPool ? pool.size : 0;
}

/** How many of them have loaded their checks and take events; the others' events are checked here. */
export function readyVerifierWorkers(): number {
  return pool instanceof WorkerPool ? pool.readySize : 0;
}

interface InFlight {
  event: SignedFields;
  valid: Promise<boolean>;
}

// Events being checked now, so a copy arriving on a second subscription waits for the same check.
const inFlight = new Map<string, InFlight>();

/**
 * Whether the event's id and signature are valid: known at once when the event was verified a
 * moment ago or when the check runs in this thread (no worker ready), else a promise of the
 * workers' outcome (never rejected). An event verified a moment ago, or being verified now, is not
 * verified again.
 */
export function checkRelayEvent(event: RelayEvent): boolean | Promise<boolean> {
  const workers = pool ?? null;
  if (workers === null) return verifyRelayEvent(event);
  if (wasVerified(event)) return true;
  const pending = inFlight.get(event.id);
  if (pending !== undefined && sameSignedEvent(pending.event, event)) return pending.valid;
  const asked = workers.verify(event);
  if (asked === null) return verifyRelayEvent(event);
  const valid = asked
    .catch(() => verifyEventSignature(event))
    .then((ok) => {
      if (inFlight.get(event.id)?.valid === valid) inFlight.delete(event.id);
      if (ok) rememberVerified(event);
      return ok;
    });
  inFlight.set(event.id, { event, valid });
  return valid;
}
