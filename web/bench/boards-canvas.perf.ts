// Benchmark (npm run bench:page, part of make bench; no part of make test): a local canvas of 500
// shapes in Chromium, 200 changes each saving the room's snapshot as the boards do. Figures: the
// median and p95 time per change (the kit's edit and the save) against the target p95 under 16 ms,
// one frame; the machine's load is printed beside them, as a busy machine's figures are not a quiet one's.
import { build } from "vite";
import { mkdtemp, rm } from "node:fs/promises";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { defineBuildEnv, makeBuildEnv, nostrWasmModuleAlias } from "../vite.config.ts";
import { launchChromium, type RunningBrowser } from "../e2e/support/browser";
import { serveDirectory, type RunningServer } from "../e2e/support/static-server";

const SHAPES = Number(process.env.CANVAS_BENCH_SHAPES ?? 500);
const CHANGES = Number(process.env.CANVAS_BENCH_CHANGES ?? 200);

let dir: string;
let server: RunningServer;
let chromium: RunningBrowser;
let page: Page;

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), "tavrin-canvas-bench-"));
  // Built as the shipped page is: React's and the kit's production builds, minified.
  await build({
    configFile: false,
    logLevel: "error",
    mode: "production",
    root: fileURLToPath(new URL("./boards-canvas", import.meta.url)),
    define: { ...defineBuildEnv(makeBuildEnv({})), "process.env.NODE_ENV": JSON.stringify("production") },
    oxc: { jsx: { development: false } },
    resolve: { alias: [nostrWasmModuleAlias] },
    build: { outDir: dir, emptyOutDir: true, target: "es2022" },
  });
  server = await serveDirectory(dir);
  chromium = await launchChromium();
  page = await (await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.canvasBench?.ready === true, undefined, { timeout: 60_000 });
}, 300_000);

afterAll(async () => {
  await chromium?.close();
  await server?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const percentile = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))] as number;
const round = (value: number) => Math.round(value * 100) / 100;

test(`${CHANGES} changes on a local canvas of ${SHAPES} shapes, each saving the snapshot`, async () => {
  expect(await page.evaluate((count) => window.canvasBench.fill(count), SHAPES)).toBe(SHAPES);
  await page.evaluate(() => window.canvasBench.change(100)); // warm-up
  const times = await page.evaluate((count) => window.canvasBench.change(count), CHANGES);
  const bytes = await page.evaluate(() => window.canvasBench.snapshotBytes());
  const p95 = percentile(times, 0.95);
  console.log(
    `[bench] local canvas, ${SHAPES} shapes, ${CHANGES} changes each saving the snapshot (${Math.round(bytes / 1024)} KiB): ` +
      `median ${round(percentile(times, 0.5))} ms, p95 ${round(p95)} ms, max ${round(Math.max(...times))} ms per change; ` +
      `target p95 under 16 ms ${p95 < 16 ? "met" : "NOT met"} (machine load ${loadavg()[0]?.toFixed(1)})`,
  );
  expect(bytes).toBeGreaterThan(0);
});
