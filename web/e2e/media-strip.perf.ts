// Benchmark (npm run bench:relay runs every browser benchmark; no part of make test): removing the
// metadata of a 20 MB camera JPEG in Chromium, the work an upload does before hashing and sending.
// The photo is made here with ImageMagick (random pixels at high quality, so it is large for its
// size) and given a phone's EXIF, XMP, ICC and comment by exiftool.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

const ROUNDS = Number(process.env.STRIP_ROUNDS ?? 15);
const PHONE = fileURLToPath(new URL("./fixtures/media/phone.jpg", import.meta.url));

let run: TenantHarness;
let page: Page;
let work: string;
let photo: Buffer;

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "tavrin-strip-"));
  const path = join(work, "large.jpg");
  execFileSync("convert", ["-size", "3600x2450", "xc:", "+noise", "Random", "-sampling-factor", "1x1", "-quality", "97", path]);
  execFileSync("exiftool", ["-q", "-overwrite_original", "-TagsFromFile", PHONE, "-all:all", "-Comment=benchmark photo", path]);
  photo = readFileSync(path);
  run = await startTenantHarness();
  page = await run.openPage();
  await page.evaluate((base64) => {
    (window as unknown as { photo: Uint8Array }).photo = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  }, photo.toString("base64"));
}, 300_000);

afterAll(async () => {
  await run?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("stripping a 20 MB JPEG", async () => {
  const result = await page.evaluate((rounds) => {
    const photo = (window as unknown as { photo: Uint8Array }).photo;
    const times: number[] = [];
    let kept = 0;
    for (let i = 0; i < rounds; i += 1) {
      const started = performance.now();
      const out = window.chatMedia.stripImageMetadata(photo, "image/jpeg");
      times.push(performance.now() - started);
      kept = out.bytes.length;
    }
    return { times, kept };
  }, ROUNDS);
  const sorted = [...result.times].sort((a, b) => a - b);
  const figures = {
    inputBytes: photo.length,
    outputBytes: result.kept,
    medianMs: Math.round(sorted[Math.floor(sorted.length / 2)] as number),
    fastestMs: Math.round(sorted[0] as number),
    slowestMs: Math.round(sorted.at(-1) as number),
  };
  console.log(`strip 20 MB JPEG: ${JSON.stringify(figures)}`);
  expect(photo.length).toBeGreaterThan(20_000_000);
  // The metadata went and nothing else.
  expect(result.kept).toBeLessThan(photo.length);
  expect(photo.length - result.kept).toBeLessThan(200_000);
});
