// Benchmark (npm run bench:relay runs every browser benchmark; no part of make test): making a
// ticket's screenshot of a 4,000 × 3,000 photo-like JPEG in Chromium, from the file to the data
// URL: the time to the result and how many encodings it took to get within the limit.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

const ROUNDS = Number(process.env.SCREENSHOT_ROUNDS ?? 5);

let run: TenantHarness;
let page: Page;

beforeAll(async () => {
  run = await startTenantHarness();
  page = await run.openPage();
}, 300_000);

afterAll(async () => {
  await run?.close();
});

test("compressing a 4,000 × 3,000 screenshot", async () => {
  const rounds = [];
  for (let i = 0; i < ROUNDS; i += 1) rounds.push(await page.evaluate(() => window.tickets.measureCompression(4000, 3000)));
  const times = rounds.map((r) => r.ms).sort((a, b) => a - b);
  const first = rounds[0]!;
  const figures = {
    inputBytes: first.inputBytes,
    resultLength: first.length,
    resultType: first.type,
    encodings: first.encodings,
    medianMs: Math.round(times[Math.floor(times.length / 2)]!),
    fastestMs: Math.round(times[0]!),
    slowestMs: Math.round(times.at(-1)!),
  };
  console.log(`compress 4000x3000 screenshot: ${JSON.stringify(figures)}`);
  expect(first.inputBytes).toBeLessThan(5_000_000);
  expect(first.length).toBeLessThanOrEqual(1_200_000);
});
