// Benchmark (npm run bench:page, part of make bench; no part of make test): one channel screen
// handed a long channel in Chromium. Figures: the time from handing it the messages to the first
// paint of its last rows; frame times while scrolling it from the bottom to the top by wheel, with
// the longest task and the rows mounted; what one new message at the tail draws. The same page in
// the desktop program's window: ../bench/channel_window.mjs.
import { build } from "vite";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type RunningBrowser } from "../e2e/support/browser";
import { serveDirectory, type RunningServer } from "../e2e/support/static-server";

const MESSAGES = Number(process.env.CHANNEL_BENCH_MESSAGES ?? 5_000);
const ROUNDS = Number(process.env.CHANNEL_BENCH_ROUNDS ?? 5);

let dir: string;
let server: RunningServer;
let chromium: RunningBrowser;
let page: Page;

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), "tavrin-channel-bench-"));
  await build({
    configFile: fileURLToPath(new URL("./channel-screen/vite.config.ts", import.meta.url)),
    build: { outDir: dir },
  });
  server = await serveDirectory(dir);
  chromium = await launchChromium();
  page = await (await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => typeof window.channelBench === "object");
}, 300_000);

afterAll(async () => {
  await chromium?.close();
  await server?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;
const round = (value: number) => Math.round(value * 10) / 10;

test(`opening a channel of ${MESSAGES} messages`, async () => {
  const times: number[] = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    times.push(await page.evaluate((count) => window.channelBench.open(count), MESSAGES));
    if (i < ROUNDS - 1) await page.evaluate(() => window.channelBench.close());
  }
  const lastRowVisible = await page.evaluate(() => {
    const list = document.querySelector('[data-testid="chat-message-list"]') as HTMLElement;
    const rows = list.querySelectorAll('[data-testid^="chat-row-"]');
    const last = rows[rows.length - 1]?.getBoundingClientRect();
    const view = list.getBoundingClientRect();
    return last !== undefined && last.bottom <= view.bottom + 1 && last.bottom > view.top;
  });
  console.log(`[bench] open ${MESSAGES} messages to first paint of the last rows: median ${round(median(times))} ms, runs ${times.map(round).join(", ")} ms; rows mounted ${await page.evaluate(() => window.channelBench.rowsMounted())}`);
  expect(lastRowVisible).toBe(true);
});

test("scrolling from the bottom to the top by wheel", async () => {
  const list = page.getByTestId("chat-message-list");
  const box = await list.boundingBox();
  if (!box) throw new Error("no message list");
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.evaluate(() => {
    const state = { frames: [] as number[], tasks: [] as number[], last: 0, running: true, mountedMax: 0 };
    (window as unknown as { scrollStats: typeof state }).scrollStats = state;
    new PerformanceObserver((entries) => {
      for (const entry of entries.getEntries()) state.tasks.push(entry.duration);
    }).observe({ type: "longtask", buffered: false });
    const tick = (now: number) => {
      if (state.last) state.frames.push(now - state.last);
      state.last = now;
      state.mountedMax = Math.max(state.mountedMax, window.channelBench.rowsMounted());
      if (state.running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  let top = await list.evaluate((el) => el.scrollTop);
  const started = Date.now();
  while (top > 0 && Date.now() - started < 600_000) {
    await page.mouse.wheel(0, -600);
    await page.waitForTimeout(16);
    top = await list.evaluate((el) => el.scrollTop);
  }
  const stats = await page.evaluate(() => {
    const state = (window as unknown as { scrollStats: { frames: number[]; tasks: number[]; running: boolean; mountedMax: number } }).scrollStats;
    state.running = false;
    return state;
  });
  const frames = stats.frames;
  const under20 = frames.filter((f) => f < 20).length / Math.max(1, frames.length);
  const sorted = [...frames].sort((a, b) => a - b);
  console.log(
    `[bench] wheel scroll bottom to top: ${frames.length} frames, ${round(under20 * 100)} % under 20 ms, p95 ${round(sorted[Math.floor(sorted.length * 0.95)] ?? 0)} ms, ` +
      `longest task ${round(Math.max(0, ...stats.tasks))} ms (${stats.tasks.length} over 50 ms), rows mounted at most ${stats.mountedMax}`,
  );
  expect(top).toBe(0);
});

test("a new message at the tail", async () => {
  const runs: Array<{ commitMs: number; changedRows: number; totalMs: number }> = [];
  await page.getByTestId("chat-message-list").evaluate((el) => (el.scrollTop = el.scrollHeight));
  // Back at the bottom after the scroll test: let the rows there mount and measure first.
  await page.waitForTimeout(1_000);
  for (let i = 0; i < ROUNDS; i += 1) runs.push(await page.evaluate(() => window.channelBench.append()));
  console.log(
    `[bench] new message at the tail: render ${round(median(runs.map((r) => r.commitMs)))} ms, to paint ${round(median(runs.map((r) => r.totalMs)))} ms, rows whose DOM changed ${runs.map((r) => r.changedRows).join(", ")}`,
  );
  expect(runs.every((r) => r.changedRows >= 1)).toBe(true);
});
