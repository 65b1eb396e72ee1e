import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { finalizeEvent } from "nostr-tools/pure";
import { hexToBytes } from "@noble/hashes/utils.js";
import { loadEventVerifier } from "./eventVerifier";
import { WORKER_STALL_MS, checkRelayEvent, readyVerifierWorkers, setVerifierPool, startEventVerifiers, verifierWorkers } from "./verifierPool";
import type { RelayEvent } from "./events";
import { nostrWasmBytes } from "../platform/nostrWasm";

const SECRET = hexToBytes("3".repeat(64));

function signed(content: string): RelayEvent {
  return JSON.parse(JSON.stringify(finalizeEvent({ kind: 9, tags: [["h", "general"]], content, created_at: 1_700_000_000 }, SECRET))) as RelayEvent;
}

function forged(content: string): RelayEvent {
  const event = signed(content);
  return { ...event, sig: event.sig.replace(/^./, event.sig[0] === "0" ? "1" : "0") };
}

// A worker as the pool sees it: it keeps the requests it was sent and answers the oldest when the
// test says so.
class FakeWorker {
  static all: FakeWorker[] = [];
  static refuse = false;
  requests: { seq: number; event: RelayEvent }[][] = [];
  terminated = false;
  onmessage: ((m: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  constructor() {
    if (FakeWorker.refuse) throw new Error("SecurityError");
    FakeWorker.all.push(this);
  }
  module: unknown;
  postMessage(request: { batch: { seq: number; event: RelayEvent }[] } | { module: unknown }) {
    if ("module" in request) this.module = request.module;
    else this.requests.push(request.batch);
  }
  /** How many events it was sent and has not answered. */
  get asked(): number {
    return this.requests.flat().length;
  }
  terminate() {
    this.terminated = true;
  }
  /** Says its checks are loaded, as the real worker does once. */
  ready() {
    this.onmessage?.({ data: { ready: true } });
  }
  /** Answers its oldest request, one outcome per event. */
  answer(...valid: boolean[]) {
    const batch = this.requests.shift()!;
    expect(batch).toHaveLength(valid.length);
    this.onmessage?.({ data: { answers: batch.map(({ seq }, i) => ({ seq, valid: valid[i] })) } });
  }
}

beforeAll(async () => {
  await loadEventVerifier();
});

beforeEach(() => {
  FakeWorker.all = [];
  FakeWorker.refuse = false;
  vi.stubGlobal("Worker", FakeWorker);
  vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(8);
  setVerifierPool(undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setVerifierPool(undefined);
});

describe("the verifier pool", () => {
  it("starts min(4, cores - 1) workers, checks here until they are ready, then spreads checks over them and takes their outcome", async () => {
    // Until the workers are asked for, and started once this thread's checks have loaded: here,
    // the outcome known at once.
    expect([checkRelayEvent(signed("early")), checkRelayEvent(forged("early forged"))]).toEqual([true, false]);
    startEventVerifiers();
    expect(verifierWorkers()).toBe(0);
    await loadEventVerifier();
    expect(verifierWorkers()).toBe(4);
    expect(readyVerifierWorkers()).toBe(0);
    // Started, none ready yet: still here.
    expect(checkRelayEvent(signed("still early"))).toBe(true);
    // One ready: it takes everything.
    FakeWorker.all[3]!.ready();
    const first = checkRelayEvent(signed("first"));
    expect(first).toBeInstanceOf(Promise);
    expect(FakeWorker.all.map((w) => w.asked)).toEqual([0, 0, 0, 1]);
    FakeWorker.all[3]!.answer(true);
    expect(await first).toBe(true);
    for (const worker of FakeWorker.all.slice(0, 3)) worker.ready();
    expect(readyVerifierWorkers()).toBe(4);
    // Each idle worker is sent one at once; what comes while all are busy waits for the next
    // request of the one with the least to do, in one message.
    const events = "abcdefghijkl".split("").map(signed);
    const results = events.map((e) => checkRelayEvent(e));
    const sent = (w: FakeWorker) => w.requests.map((batch) => batch.map((job) => job.event.content).join(""));
    expect(FakeWorker.all.map(sent)).toEqual([["a"], ["b"], ["c"], ["d"]]);
    // The worker's word counts, whatever the event: a "false" drops even a good one.
    FakeWorker.all[0]!.answer(false);
    expect(FakeWorker.all.map(sent)).toEqual([["ei"], ["b"], ["c"], ["d"]]);
    FakeWorker.all[0]!.answer(true, true);
    for (const worker of FakeWorker.all.slice(1)) worker.answer(true);
    expect(FakeWorker.all.map(sent)).toEqual([[], ["fj"], ["gk"], ["hl"]]);
    for (const worker of FakeWorker.all.slice(1)) worker.answer(true, true);
    expect(await Promise.all(results)).toEqual([false, ...events.slice(1).map(() => true)]);
    // Verified ones are remembered: known at once, no worker asked.
    expect(checkRelayEvent({ ...events[1]! })).toBe(true);
    expect(FakeWorker.all.every((w) => w.asked === 0)).toBe(true);
  });

  it("a copy of an event being checked waits for that check; a copy with other fields is checked on its own", async () => {
    vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(2);
    startEventVerifiers();
    await loadEventVerifier();
    const [worker] = FakeWorker.all;
    worker!.ready();
    const event = signed("twice");
    const first = checkRelayEvent(event);
    const copy = checkRelayEvent({ ...event, tags: event.tags.map((tag) => [...tag]) });
    const altered = checkRelayEvent({ ...event, content: "altered" });
    expect(copy).toBe(first);
    expect(altered).not.toBe(first);
    worker!.answer(true);
    worker!.answer(false);
    expect(await Promise.all([first, copy, altered])).toEqual([true, true, false]);
  });

  it("hands every worker the page's one copy of the WebAssembly module as its first message", async () => {
    startEventVerifiers();
    await loadEventVerifier();
    const module = await nostrWasmBytes();
    expect(module).not.toBeNull();
    await vi.waitFor(() => expect(FakeWorker.all.map((w) => w.module === module)).toEqual([true, true, true, true]));
    expect(FakeWorker.all.every((w) => w.asked === 0)).toBe(true);
  });

  it.each<[string, (worker: FakeWorker) => Promise<void>]>([
    ["fails", async (worker) => worker.onerror?.()],
    [
      "stalls",
      async () => {
        await vi.advanceTimersByTimeAsync(WORKER_STALL_MS);
      },
    ],
  ])("checks here what a worker that %s still had, and asks it nothing more", async (_name, breakIt) => {
    vi.useFakeTimers();
    vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(2);
    startEventVerifiers();
    await loadEventVerifier();
    const [worker] = FakeWorker.all;
    worker!.ready();
    const results = [checkRelayEvent(signed("kept")), checkRelayEvent(forged("bad"))];
    // One sent, one waiting for its answer: both checked here when the worker is given up.
    expect(worker!.asked).toBe(1);
    await breakIt(worker!);
    expect(await Promise.all(results)).toEqual([true, false]);
    expect(worker!.terminated).toBe(true);
    expect(verifierWorkers()).toBe(0);
    // With every worker gone the checks run in this thread.
    expect(await checkRelayEvent(signed("later"))).toBe(true);
    expect(worker!.asked).toBe(1);
  });

  it.each<[string, () => void]>([
    ["no Worker", () => vi.stubGlobal("Worker", undefined)],
    ["a single core", () => vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(1)],
    ["a worker that cannot start", () => (FakeWorker.refuse = true)],
  ])("with %s checks in this thread, its outcome known at once", async (_name, arrange) => {
    arrange();
    startEventVerifiers();
    await loadEventVerifier();
    expect(checkRelayEvent(signed("here"))).toBe(true);
    expect(checkRelayEvent(forged("forged here"))).toBe(false);
    expect(verifierWorkers()).toBe(0);
  });
});
