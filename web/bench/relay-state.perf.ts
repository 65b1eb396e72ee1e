// Benchmark of the live chat model (npm run bench:page, run by make bench; no part of make test),
// in Chromium on the chat rig against a test tenant holding a big community: 200 channels, 2,000 members with profiles, 50,000
// stored messages and 5,000 reactions. The fixture is signed once and cached outside the
// repository (TAVRIN_BENCH_CACHE, default ~/.cache/tavrin-bench). Figures:
//   first usable state: from navigation to all channels listed and the open channel's history shown;
//   live: 2,000 messages at 1,000 a second into the open channel: the model's work per event (its
//     handler, plus its share of the frame batch), React commits per display frame, and the share
//     of the page's signature checks (timed alone on the same events) in the page's per-event work;
//   memory: JS heap after garbage collection with every channel visited, then after five switches
//     to another community and back.
import { afterAll, beforeAll, expect, test } from "vitest";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { initNostrWasm } from "nostr-wasm";
import { finalizeEvent, setNostrWasm } from "nostr-tools/wasm";
import { generateSecretKey, getPublicKey } from "nostr-tools/pure";
import { bytesToHex, hexToBytes } from "nostr-tools/utils";
import type { Page } from "playwright-core";
import type { NostrEvent } from "../../test/tenant/client.mjs";
import { startChatRig, type RunningChatRig } from "../e2e/support/chat-rig";
import { tenantBuildValues } from "../e2e/support/community";
import { createTenant, type Tenant } from "../e2e/support/tenant";

const CHANNELS = 200;
const MEMBERS = 2_000;
const MESSAGES_PER_CHANNEL = 250;
const REACTIONS_PER_CHANNEL = 25;
const LIVE = 2_000;
const FIXTURE_VERSION = 1;
const CACHE = process.env.TAVRIN_BENCH_CACHE ?? join(homedir(), ".cache", "tavrin-bench");

interface Fixture {
  version: number;
  members: { secret: string; pubkey: string }[];
  channels: { id: string; name: string; members: string[] }[];
  events: NostrEvent[];
}

function makeFixture(): Fixture {
  const members = Array.from({ length: MEMBERS }, () => {
    const secret = generateSecretKey();
    return { secret: bytesToHex(secret), pubkey: getPublicKey(secret) };
  });
  const perChannel = MEMBERS / CHANNELS;
  const channels = Array.from({ length: CHANNELS }, (_, i) => ({
    id: `bench-${String(i).padStart(3, "0")}`,
    name: i === 0 ? "general" : `channel-${i}`,
    members: members.slice(i * perChannel, (i + 1) * perChannel).map((m) => m.pubkey),
  }));
  const base = 1_700_000_000;
  const events: NostrEvent[] = [];
  for (const [index, member] of members.entries()) {
    const content = JSON.stringify({ display_name: `Member ${index}`, name: `member${index}`, nip05: `member${index}@bench.test` });
    events.push(finalizeEvent({ kind: 0, content, tags: [], created_at: base }, hexToBytes(member.secret)));
  }
  for (const [c, channel] of channels.entries()) {
    const authors = members.slice(c * perChannel, (c + 1) * perChannel);
    const messages: NostrEvent[] = [];
    for (let m = 0; m < MESSAGES_PER_CHANNEL; m += 1) {
      const author = authors[m % authors.length]!;
      const content = `message ${m} of ${channel.name}: ${"lorem ipsum dolor sit amet ".repeat(1 + (m % 4))}`;
      messages.push(finalizeEvent({ kind: 9, content, tags: [["h", channel.id]], created_at: base + m * 30 }, hexToBytes(author.secret)));
    }
    events.push(...messages);
    for (let r = 0; r < REACTIONS_PER_CHANNEL; r += 1) {
      const target = messages[messages.length - 1 - r]!;
      const author = authors[(r + 1) % authors.length]!;
      const tags = [["e", target.id], ["h", channel.id], ["k", "9"], ["p", target.pubkey]];
      events.push(finalizeEvent({ kind: 7, content: "+", tags, created_at: target.created_at + 5 }, hexToBytes(author.secret)));
    }
  }
  return { version: FIXTURE_VERSION, members, channels, events };
}

function loadFixture(): Fixture {
  const file = join(CACHE, `relay-state-v${FIXTURE_VERSION}.json`);
  if (existsSync(file)) {
    const cached = JSON.parse(readFileSync(file, "utf8")) as Fixture;
    if (cached.version === FIXTURE_VERSION) return cached;
  }
  const fixture = makeFixture();
  mkdirSync(CACHE, { recursive: true });
  writeFileSync(file, JSON.stringify(fixture));
  return fixture;
}

function percentile(values: number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
}

const round = (x: number, digits = 3) => Number(x.toFixed(digits));

let big: Tenant;
let small: Tenant;
let rig: RunningChatRig;
let fixture: Fixture;
let page: Page;
const report: Record<string, unknown> = {};

beforeAll(async () => {
  setNostrWasm(await initNostrWasm());
  fixture = loadFixture();
  [big, small] = await Promise.all([createTenant(), createTenant()]);
  for (let i = 0; i < fixture.events.length; i += 10_000) {
    const result = await big.seed({ events: fixture.events.slice(i, i + 10_000), verify: false });
    expect(result.refused).toEqual([]);
  }
  for (const channel of fixture.channels) {
    await big.makeGroup({ id: channel.id, name: channel.name, owner: "alice", members: channel.members, visibility: "open" });
  }
  await small.makeGroup({ id: "small-general", name: "general", owner: "alice", visibility: "open" });
  // The page as it ships (React's production build): what users wait for.
  rig = await startChatRig([big, small], { ...tenantBuildValues(), asShipped: true });
}, 900_000);

afterAll(async () => {
  await rig?.close();
  await Promise.all([big?.close(), small?.close()]);
  if (process.env.RELAY_STATE_REPORT) writeFileSync(process.env.RELAY_STATE_REPORT, `${JSON.stringify(report, null, 2)}\n`);
});

/** Page init script: sums the time spent in every socket's and worker's `onmessage` handler. */
function timeMessageHandlers(): void {
  const busy: Record<string, number> = { socketMs: 0, socketCalls: 0, workerMs: 0, workerCalls: 0 };
  (window as unknown as { mainThreadBusy: typeof busy }).mainThreadBusy = busy;
  const targets: [object, string][] = [
    [WebSocket.prototype, "socket"],
    [Worker.prototype, "worker"],
  ];
  for (const [proto, name] of targets) {
    const own = Object.getOwnPropertyDescriptor(proto, "onmessage");
    if (!own?.set || !own.get) continue;
    const { get, set } = own;
    Object.defineProperty(proto, "onmessage", {
      configurable: true,
      get(this: object) {
        return get.call(this) as unknown;
      },
      set(this: object, handler: unknown) {
        if (typeof handler !== "function") return set.call(this, handler);
        set.call(this, function (this: unknown, event: MessageEvent) {
          const started = performance.now();
          try {
            return (handler as (e: MessageEvent) => unknown).call(this, event);
          } finally {
            busy[`${name}Ms`]! += performance.now() - started;
            busy[`${name}Calls`]! += 1;
          }
        });
      },
    });
  }
}

async function heapAfterGc(): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usedSize;
}

test("a big community: first usable state, live messages, memory", async () => {
  const opened = await rig.open({ communities: [big, small], query: { bench: "1" }, setup: async (p) => {
    await p.addInitScript(timeMessageHandlers);
  } });
  page = opened.page;
  const firstUsableMs = (await (
    await page.waitForFunction(
      (channels) => {
        const s = window.chatRig?.relay;
        if (!s || s.channelsLoading || s.channels.length < channels || s.messagesLoading || s.messages.length === 0) return null;
        return performance.now();
      },
      CHANNELS,
      { timeout: 120_000, polling: "raf" },
    )
  ).jsonValue()) as number;
  // The open channel: the first one listed.
  const general = await page.evaluate(() => window.chatRig!.relay.activeChannelId);
  expect(general).toMatch(/^bench-/);
  const marks = await page.evaluate(() => window.chatRigBench!.marks);
  // Where the start went inside the model: milliseconds and calls per handler.
  report.startHandlers = await page.evaluate(() =>
    Object.fromEntries(
      Object.entries(window.chatRigBench!.handlers).map(([name, times]) => [name, { calls: times.length, ms: Math.round(times.reduce((a, b) => a + b, 0)) }]),
    ),
  );
  report.firstUsableMs = Math.round(firstUsableMs);
  report.timeline = Object.fromEntries(Object.entries(marks).map(([k, v]) => [k, Math.round(v)]));
  console.log(`first usable state: ${Math.round(firstUsableMs)} ms; timeline ${JSON.stringify(report.timeline)}; handlers ${JSON.stringify(report.startHandlers)}`);

  // Live: 2,000 messages at 1,000 a second into the open channel, once the inbox histories are in
  // (no message for a second).
  await page.waitForFunction(
    () => {
      const calls = window.chatRigBench!.handlers.onMessage?.length ?? 0;
      const w = window as unknown as { quiet?: { calls: number; since: number } };
      if (!w.quiet || w.quiet.calls !== calls) w.quiet = { calls, since: performance.now() };
      return performance.now() - w.quiet.since > 1_000;
    },
    undefined,
    { timeout: 120_000, polling: 100 },
  );
  const base = Math.floor(Date.now() / 1000);
  const authors = fixture.members.slice(0, 10);
  const live = Array.from({ length: LIVE }, (_, i) =>
    finalizeEvent({ kind: 9, content: `live ${i}: ${"lorem ipsum ".repeat(1 + (i % 5))}`, tags: [["h", general!]], created_at: base + Math.floor(i / 1000) }, hexToBytes(authors[i % 10]!.secret)),
  );
  await page.evaluate(() => {
    window.chatRigBench!.reset();
    const busy = (window as unknown as { mainThreadBusy: Record<string, number> }).mainThreadBusy;
    for (const key of Object.keys(busy)) busy[key] = 0;
  });
  await big.flood({ events: live, perSecond: 1_000 });
  const lastId = live[live.length - 1]!.id;
  await page.waitForFunction(
    ([channel, id]) => window.chatRig!.relay.messagesByChannel.get(channel)?.some((m) => m.id === id) ?? false,
    [general!, lastId] as const,
    { timeout: 60_000, polling: 100 },
  );
  await page.waitForTimeout(500);
  const bench = await page.evaluate(() => {
    const b = window.chatRigBench!;
    return { handlers: b.handlers, batches: b.batches, commits: b.commits, commitFrames: b.commitFrames };
  });
  const perEvent: number[] = [...(bench.handlers.onMessage ?? [])];
  const batchMs = bench.batches.reduce((sum, b) => sum + b.ms, 0);
  // Each event's share of the batch it was applied in.
  const shares = bench.batches.flatMap((b) => Array.from({ length: b.size }, () => (b.size > 0 ? b.ms / b.size : 0)));
  const work = perEvent.map((ms, i) => ms + (shares[i] ?? 0));
  // The most commits within one display frame (as requestAnimationFrame counts them), and within
  // any 16.7 ms (two frames' commits can fall closer together than that).
  const perFrame = new Map<number, number>();
  for (const f of bench.commitFrames) perFrame.set(f, (perFrame.get(f) ?? 0) + 1);
  const maxCommitsPerFrame = Math.max(0, ...perFrame.values());
  let maxCommitsIn16ms = 0;
  for (let i = 0, j = 0; i < bench.commits.length; i += 1) {
    while (bench.commits[i]! - bench.commits[j]! >= 1000 / 60) j += 1;
    maxCommitsIn16ms = Math.max(maxCommitsIn16ms, i - j + 1);
  }
  const busy = await page.evaluate(() => ({ ...(window as unknown as { mainThreadBusy: Record<string, number> }).mainThreadBusy }));
  const verify = await page.evaluate((events) => window.chatRigBench!.verify(events), live);
  const modelMs = work.reduce((sum, ms) => sum + ms, 0);
  const liveFigures = {
    onMessageCalls: perEvent.length,
    batches: bench.batches.length,
    largestBatch: Math.max(0, ...bench.batches.map((b) => b.size)),
    modelWorkPerEventMs: { median: round(percentile(work, 0.5), 4), p95: round(percentile(work, 0.95), 4), max: round(Math.max(0, ...work), 4) },
    batchApplyMsTotal: round(batchMs),
    commits: bench.commits.length,
    maxCommitsPerFrame,
    maxCommitsIn16ms,
    // The main thread's time in the socket's and the verifier workers' message handlers (frame
    // parsing, shape and signature checks or handing them to a worker, the relay client's and the
    // model's handlers), per live event; the frame batches come on top (batchApplyMsTotal).
    mainThread: {
      socketFrames: busy.socketCalls,
      workerAnswers: busy.workerCalls,
      msPerLiveEvent: round((busy.socketMs! + busy.workerMs!) / LIVE, 4),
      verifierWorkers: await page.evaluate(() => window.chatRigBench!.verifierWorkers?.() ?? 0),
    },
    signatureCheck: {
      backend: verify.backend,
      perEventMs: round(verify.ms / LIVE, 4),
      // Of the page's work per live event (signature check alone + the model's work for it).
      share: round(verify.ms / (verify.ms + modelMs), 3),
    },
  };
  report.live = liveFigures;
  console.log(`live: ${JSON.stringify(liveFigures)}`);

  // Memory: every channel visited (its history listed), then five switches away and back.
  const ids = fixture.channels.map((c) => c.id);
  for (const id of ids) {
    await page.evaluate((channel) => window.chatRig!.relay.setActiveChannelId(channel), id);
    await page.waitForFunction((channel) => window.chatRig!.relay.transcriptReadyChannelIds.has(channel), id, { timeout: 30_000, polling: 20 });
  }
  const held = await page.evaluate(() => [...window.chatRig!.relay.messagesByChannel.values()].reduce((n, list) => n + list.length, 0));
  const visitedHeap = await heapAfterGc();
  const afterSwitches: number[] = [];
  for (let i = 0; i < 5; i += 1) {
    await page.evaluate((origin) => window.chatRig!.switchCommunity(origin), small.origin);
    await page.waitForFunction((url) => window.chatRig!.tenantUrl === url && window.chatRig!.relay.connectionState === "connected" && !window.chatRig!.relay.channelsLoading, small.url, { timeout: 60_000, polling: 50 });
    await page.evaluate((origin) => window.chatRig!.switchCommunity(origin), big.origin);
    await page.waitForFunction((url) => window.chatRig!.tenantUrl === url && window.chatRig!.relay.connectionState === "connected" && !window.chatRig!.relay.channelsLoading, big.url, { timeout: 60_000, polling: 50 });
    afterSwitches.push(await heapAfterGc());
  }
  const memory = {
    messagesHeld: held,
    heapMiBEveryChannelVisited: round(visitedHeap / 2 ** 20, 1),
    heapMiBAfterEachSwitchRound: afterSwitches.map((b) => round(b / 2 ** 20, 1)),
    growthMiBOverFiveSwitches: round((afterSwitches[afterSwitches.length - 1]! - visitedHeap) / 2 ** 20, 1),
  };
  report.memory = memory;
  console.log(`memory: ${JSON.stringify(memory)}`);
});
