// Benchmark (npm run bench:relay; no part of make test): the test tenant floods 5,000 pre-signed
// chat messages into an open message subscription of the relay client in Chromium. Measured in the
// page: events per second up to the last onMessage, and, same page and run, the WebAssembly
// verifyEvent alone on fresh copies of the same events. The client's own cost is the difference.
// A second round also opens the channel's inbox subscription, so every event arrives twice.
import { afterAll, beforeAll, expect, test } from "vitest";
import { writeFileSync } from "node:fs";
import { initNostrWasm } from "nostr-wasm";
import { finalizeEvent, setNostrWasm } from "nostr-tools/wasm";
import { generateSecretKey } from "nostr-tools/pure";
import type { Page } from "playwright-core";
import type { NostrEvent } from "../../test/tenant/client.mjs";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

const EVENTS = Number(process.env.FLOOD_EVENTS ?? 5_000);
const ROUNDS = Number(process.env.FLOOD_ROUNDS ?? 3);
const CHANNEL = "flood";

let run: TenantHarness;
let page: Page;

beforeAll(async () => {
  setNostrWasm(await initNostrWasm());
  run = await startTenantHarness();
  await run.tenant.makeGroup({ id: CHANNEL, name: CHANNEL, owner: "alice" });
  page = await run.openPage();
  await page.evaluate(async (url) => {
    const bench = { count: 0, last: 0, eose: false, busy: 0 };
    const client = new window.chat.RelayClient(url, window.platform.signEvent, {
      onMessage: () => {
        bench.count += 1;
        bench.last = performance.timeOrigin + performance.now();
      },
      onMessagesEose: () => {
        bench.eose = true;
      },
    });
    await client.connect();
    // Time spent inside the client's frame handling, apart from the waits between frames.
    const socket = (client as unknown as { connection: { ws: { onmessage: (m: { data: string }) => void } } }).connection.ws;
    const handle = socket.onmessage;
    socket.onmessage = (message) => {
      const started = performance.now();
      handle(message);
      bench.busy += performance.now() - started;
    };
    Object.assign(window, { bench, benchClient: client });
  }, run.tenant.url);
  expect(await page.evaluate(() => window.chat.eventVerifierBackend())).toBe("wasm");
}, 300_000);

afterAll(async () => {
  await run?.close();
});

declare global {
  interface Window {
    bench: { count: number; last: number; eose: boolean; busy: number };
    benchClient: InstanceType<Window["chat"]["RelayClient"]>;
  }
}

/** Pre-signed chat messages from ten authors, made fresh for every round. */
function makeEvents(round: number): NostrEvent[] {
  const authors = Array.from({ length: 10 }, () => generateSecretKey());
  const base = Math.floor(Date.now() / 1000) - EVENTS;
  return Array.from({ length: EVENTS }, (_, i) => {
    const tags = [["h", CHANNEL]];
    const content = `round ${round} message ${i}: ${"lorem ipsum dolor sit amet ".repeat(1 + (i % 4))}`;
    return finalizeEvent({ kind: 9, tags, content, created_at: base + i }, authors[i % 10]!);
  });
}

interface RoundResult {
  ingestMs: number;
  /** Of that, the time spent inside the client's handling of the frames. */
  handlingMs: number;
  verifyMs: number;
  /** The client's frame handling alone: the same kind of frames handed to it in a loop. */
  dispatchMs: number;
  /** How long the tenant took to write the frames. */
  sendMs: number;
  frames: number;
}

async function floodRound(events: NostrEvent[], withInbox: boolean): Promise<RoundResult> {
  await page.evaluate(
    async ([channel, inbox]) => {
      window.bench.count = 0;
      window.bench.eose = false;
      window.bench.busy = 0;
      window.benchClient.unsubscribeMessages();
      window.benchClient.subscribeMessages(channel);
      window.benchClient.syncInboxSubscriptions(inbox ? [channel] : []);
      while (!window.bench.eose) await new Promise((r) => setTimeout(r, 10));
    },
    [CHANNEL, withInbox] as const,
  );
  const expected = withInbox ? 2 * events.length : events.length;
  const { startedAt, frames, ms: sendMs } = await run.tenant.flood({ events });
  await page.waitForFunction((n) => window.bench.count >= n, expected, { timeout: 600_000, polling: 100 });
  const { last, busy: handlingMs } = await page.evaluate(() => window.bench);
  // Verification alone, on fresh copies made before the clock starts.
  const verifyMs = await page.evaluate((list) => {
    const copies = list.map((e) => JSON.parse(JSON.stringify(e)) as typeof e);
    const started = performance.now();
    let valid = 0;
    for (const e of copies) if (window.chat.verifyEventInWasm(e)) valid += 1;
    const ms = performance.now() - started;
    if (valid !== copies.length) throw new Error(`only ${valid} of ${copies.length} verified`);
    return ms;
  }, events);
  // The client's handling of frames without the socket, on events it has not seen.
  const dispatchMs = await page.evaluate(
    ([list, channel]) => {
      const texts = list.map((e) => JSON.stringify(["EVENT", `platform-messages:${channel}`, e]));
      const client = window.benchClient as unknown as { dispatchMessage(text: string): void };
      const before = window.bench.count;
      // Checked in this thread, so every frame is handled before the clock stops.
      window.chat.setVerifierPool(null);
      const started = performance.now();
      for (const text of texts) client.dispatchMessage(text);
      const ms = performance.now() - started;
      // Back to the workers: they start again only when asked, as a connection asks for them.
      window.chat.setVerifierPool(undefined);
      window.chat.startEventVerifiers();
      if (window.bench.count - before !== texts.length) throw new Error("not every frame reached onMessage");
      return ms;
    },
    [makeEvents(-1), CHANNEL] as const,
  );
  await page.evaluate(() => window.benchClient.syncInboxSubscriptions([]));
  // The next round starts with its workers ready, as the first one did.
  await page.waitForFunction(() => window.chat.verifierWorkers() > 0 && window.chat.readyVerifierWorkers() === window.chat.verifierWorkers(), undefined, {
    timeout: 60_000,
  });
  return { ingestMs: last - startedAt, handlingMs, verifyMs, dispatchMs, sendMs, frames };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

test(`${EVENTS} flooded chat messages: ingested vs verified alone`, async () => {
  const report: Record<string, unknown> = { events: EVENTS, rounds: ROUNDS };
  for (const withInbox of [false, true]) {
    const results: RoundResult[] = [];
    for (let round = 0; round < ROUNDS; round++) results.push(await floodRound(makeEvents(round), withInbox));
    const ingestMs = median(results.map((r) => r.ingestMs));
    const verifyMs = median(results.map((r) => r.verifyMs));
    const handlingMs = median(results.map((r) => r.handlingMs));
    const figures = {
      frames: results[0]!.frames,
      ingestedPerSecond: Math.round((EVENTS / ingestMs) * 1000),
      verifiedAlonePerSecond: Math.round((EVENTS / verifyMs) * 1000),
      overhead: Number(((ingestMs - verifyMs) / verifyMs).toFixed(3)),
      // The client's own cost: its time handling the frames, less what verifying them alone takes.
      clientOverhead: Number(((handlingMs - verifyMs) / verifyMs).toFixed(3)),
      dispatchPerSecond: Math.round((EVENTS / median(results.map((r) => r.dispatchMs))) * 1000),
      rounds: results.map((r) => ({
        ingestMs: Math.round(r.ingestMs),
        handlingMs: Math.round(r.handlingMs),
        verifyMs: Math.round(r.verifyMs),
        dispatchMs: Math.round(r.dispatchMs),
        sendMs: r.sendMs,
      })),
    };
    report[withInbox ? "messagesAndInbox" : "messages"] = figures;
    console.log(`${withInbox ? "messages + inbox" : "messages"}: ${JSON.stringify(figures)}`);
  }
  if (process.env.FLOOD_REPORT) writeFileSync(process.env.FLOOD_REPORT, `${JSON.stringify(report, null, 2)}\n`);
});
