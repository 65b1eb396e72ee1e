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

// A worker as the pool sees it: it keeps what it was asked and answers when the test says so.
class FakeWorker {
  static all: FakeWorker[] = [];
  static refuse = false;
  asked: { seq: number; event: RelayEvent }[] = [];
  terminated = false;
  onmessage: ((m: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  constructor() {
    if (FakeWorker.refuse) throw new Error("SecurityError");
    FakeWorker.all.push(this);
  }
  module: unknown;
  postMessage(request: { seq: number; event: RelayEvent } | { module: unknown }) {
    if ("module" in request) this.module = request.module;
    else this.asked.push(request);
  }
  terminate() {
    this.terminated = true;
  }
  /** Says its checks are loaded, as the real worker does once. */
  ready() {
    this.onmessage?.({ data: { ready: true } });
  }
  answer(valid: boolean) {
    const request = this.asked.shift()!;
    this.onmessage?.({ data: { seq: request.seq, valid } });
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
    // Before any worker has loaded its checks: here, the outcome known at once.
    expect([checkRelayEvent(signed("early")), checkRelayEvent(forged("early forged"))]).toEqual([true, false]);
    expect(verifierWorkers()).toBe(4);
    expect(readyVerifierWorkers()).toBe(0);
    // One ready: it takes everything.
    FakeWorker.all[3]!.ready();
    const first = checkRelayEvent(signed("first"));
    expect(first).toBeInstanceOf(Promise);
    expect(FakeWorker.all.map((w) => w.asked.length)).toEqual([0, 0, 0, 1]);
    FakeWorker.all[3]!.answer(true);
    expect(await first).toBe(true);
    for (const worker of FakeWorker.all.slice(0, 3)) worker.ready();
    expect(readyVerifierWorkers()).toBe(4);
    const events = ["a", "b", "c", "d", "e"].map(signed);
    const results = events.map((e) => checkRelayEvent(e));
    expect(FakeWorker.all.map((w) => w.asked.length)).toEqual([2, 1, 1, 1]);
    // The worker's word counts, whatever the event: a "false" drops even a good one.
    FakeWorker.all[0]!.answer(false);
    FakeWorker.all[0]!.answer(true);
    for (const worker of FakeWorker.all.slice(1)) worker.answer(true);
    expect(await Promise.all(results)).toEqual([false, true, true, true, true]);
    // Verified ones are remembered: known at once, no worker asked.
    expect(checkRelayEvent({ ...events[1]! })).toBe(true);
    expect(FakeWorker.all.every((w) => w.asked.length === 0)).toBe(true);
  });

  it("hands every worker the page's one copy of the WebAssembly module as its first message", async () => {
    startEventVerifiers();
    const module = await nostrWasmBytes();
    expect(module).not.toBeNull();
    await vi.waitFor(() => expect(FakeWorker.all.map((w) => w.module === module)).toEqual([true, true, true, true]));
    expect(FakeWorker.all.every((w) => w.asked.length === 0)).toBe(true);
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
    const [worker] = FakeWorker.all;
    worker!.ready();
    const results = [checkRelayEvent(signed("kept")), checkRelayEvent(forged("bad"))];
    expect(worker!.asked).toHaveLength(2);
    await breakIt(worker!);
    expect(await Promise.all(results)).toEqual([true, false]);
    expect(worker!.terminated).toBe(true);
    expect(verifierWorkers()).toBe(0);
    // With every worker gone the checks run in this thread.
    expect(await checkRelayEvent(signed("later"))).toBe(true);
    expect(worker!.asked).toHaveLength(2);
  });

  it.each<[string, () => void]>([
    ["no Worker", () => vi.stubGlobal("Worker", undefined)],
    ["a single core", () => vi.spyOn(navigator, "hardwareConcurrency", "get").mockReturnValue(1)],
    ["a worker that cannot start", () => (FakeWorker.refuse = true)],
  ])("with %s checks in this thread, its outcome known at once", (_name, arrange) => {
    arrange();
    expect(checkRelayEvent(signed("here"))).toBe(true);
    expect(checkRelayEvent(forged("forged here"))).toBe(false);
    expect(verifierWorkers()).toBe(0);
  });
});
