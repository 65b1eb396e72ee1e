// Media upload and the attachment views in Chromium against a test tenant, with real files made
// by fixtures/media/make-fixtures.sh: what the tenant's media server received is read back by
// exiftool (no location, camera, dates, XMP, ICC, IPTC or comments) and compared pixel by pixel
// with ImageMagick; photos the page converts arrive as metadata-free JPEG; formats the server
// does not take are refused with their texts; images load through a "get" authorisation the
// tenant checks, open in the lightbox, and files download under their names.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import type { MediaDescriptor } from "../src/chat/media";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

const FIXTURES = new URL("./fixtures/media/", import.meta.url);
const fixturePath = (name: string) => fileURLToPath(new URL(name, FIXTURES));
const fixture = (name: string) => readFileSync(fixturePath(name));

let run: TenantHarness;
let page: Page;
let work: string;

beforeAll(async () => {
  run = await startTenantHarness();
  page = await run.openPage();
  work = mkdtempSync(join(tmpdir(), "tavrin-media-"));
}, 120_000);
afterAll(async () => {
  await run?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

type Outcome = { descriptor: MediaDescriptor } | { error: string };

/** Uploads a fixture from the page as a File with that name and declared type. */
function upload(file: string, name = file, type = ""): Promise<Outcome> {
  return page.evaluate(
    async ([base64, name, type, tenantUrl]) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      try {
        return { descriptor: await window.chatMedia.uploadMedia(new File([bytes], name, { type }), tenantUrl) };
      } catch (error) {
        return { error: (error as Error).message };
      }
    },
    [fixture(file).toString("base64"), name, type, run.tenant.url] as const,
  );
}

/** The body and headers of the tenant's last upload, the body written to a file for the tools. */
async function lastReceived(ext: string): Promise<{ path: string; bytes: Buffer; headers: Record<string, unknown> }> {
  const uploads = await run.tenant.requests({ method: "PUT", path: "/upload" });
  const last = uploads.at(-1);
  expect(last?.status).toBe(200);
  const bytes = Buffer.from(last?.bodyBase64 ?? "", "base64");
  expect(bytes.length).toBe(last?.bodySize);
  const path = join(work, `received-${uploads.length}.${ext}`);
  writeFileSync(path, bytes);
  return { path, bytes, headers: last?.headers ?? {} };
}

/** Every tag exiftool finds, as "Group:Tag" → value. */
function exif(path: string): Record<string, unknown> {
  return (JSON.parse(execFileSync("exiftool", ["-j", "-a", "-G1", "-s", path], { encoding: "utf8" })) as Record<string, unknown>[])[0] ?? {};
}

// Metadata that says where, with what, when or by whom, by exiftool's group and tag names.
const PRIVATE_GROUP = /^(IFD0|IFD1|ExifIFD|GPS|InteropIFD|MakerNotes|XMP|XMP-.*|ICC_Profile|ICC-header|ICC-.*|IPTC|Photoshop|Ducky)$/;
const PRIVATE_TAG = /^(Comment|Author|Make|Model|Software|Artist|Copyright|Creat.*|DateTime.*|.*Date|GPS.*|Orientation|Title|Description)$/;

function privateTags(path: string): string[] {
  return Object.keys(exif(path)).filter((key) => {
    const [group = "", tag = ""] = key.split(":");
    if (group === "System" || group === "ExifTool") return false;
    return PRIVATE_GROUP.test(group) || PRIVATE_TAG.test(tag);
  });
}

/** Pixels that differ between two images (ImageMagick's absolute error count). */
function changedPixels(a: string, b: string): number {
  try {
    return Number(execFileSync("compare", ["-metric", "AE", a, b, "null:"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] }).trim() || 0);
  } catch (error) {
    // compare exits 1 when the images differ; the count is on standard error.
    const stderr = String((error as { stderr?: unknown }).stderr ?? "");
    const count = Number.parseFloat(stderr);
    if (Number.isNaN(count)) throw error;
    return count;
  }
}

/** How close two pictures are (ImageMagick's peak signal-to-noise ratio in dB; identical is "inf"). */
function psnr(a: string, b: string): number {
  const text = execFileSync("sh", ["-c", 'compare -metric PSNR "$0" "$1" null: 2>&1 || true', a, b], { encoding: "utf8" });
  return text.trim() === "inf" ? Infinity : Number.parseFloat(text);
}

function size(path: string): [number, number] {
  const [w, h] = execFileSync("identify", ["-format", "%w %h", `${path}[0]`], { encoding: "utf8" }).split(" ").map(Number);
  return [w as number, h as number];
}

describe("uploads as the media server receives them", () => {
  test.each([
    ["edited.png", "png"],
    ["edited.webp", "webp"],
    ["phone-upright.jpg", "jpg"],
  ])("%s arrives without its metadata and with every pixel as it was", async (file, ext) => {
    const outcome = await upload(file, file, "image/whatever");
    expect(outcome).toMatchObject({ descriptor: { filename: file } });
    const original = fixturePath(file);
    expect(privateTags(original).length).toBeGreaterThan(3);
    const { path, bytes, headers } = await lastReceived(ext);
    expect(privateTags(path)).toEqual([]);
    expect(changedPixels(original, path)).toBe(0);
    expect(bytes.length).toBeLessThan(fixture(file).length);
    expect(headers["content-disposition"]).toBe(`attachment; filename="${file}"`);
    expect(headers["content-type"]).toBe(`image/${ext === "jpg" ? "jpeg" : ext}`);
  });

  test("the upright JPEG keeps its JFIF and Adobe segments", async () => {
    await upload("phone-upright.jpg");
    const tags = exif((await lastReceived("jpg")).path);
    expect(tags).toMatchObject({ "JFIF:JFIFVersion": 1.01, "Adobe:DCTEncodeVersion": 100, "File:ImageWidth": 96, "File:ImageHeight": 64 });
  });

  test("an animated GIF keeps its frames, loop and timing, without comment and XMP", async () => {
    await upload("animated.gif");
    const { path } = await lastReceived("gif");
    expect(privateTags(path)).toEqual([]);
    expect(exif(path)).toMatchObject({ "GIF:FrameCount": 3, "GIF:AnimationIterations": "Infinite", "GIF:Duration": "0.60 s" });
    for (const frame of [0, 1, 2]) expect(changedPixels(`${fixturePath("animated.gif")}[${frame}]`, `${path}[${frame}]`)).toBe(0);
  });

  test("a phone JPEG turned by its EXIF arrives upright, as the phone shows it, with no metadata left", async () => {
    const original = fixturePath("phone.jpg");
    expect(exif(original)["IFD0:Orientation"]).toBe("Rotate 90 CW");
    const outcome = await upload("phone.jpg", "写真.jpg", "image/jpeg");
    expect(outcome).toMatchObject({ descriptor: { filename: "写真.jpg", type: "image/jpeg" } });
    const { path, headers } = await lastReceived("jpg");
    expect(privateTags(path)).toEqual([]);
    // Stored 96 × 64 and turned a quarter: 64 × 96 now, with the pixels of the upright picture.
    expect(size(path)).toEqual([64, 96]);
    const upright = join(work, "phone-upright-reference.png");
    execFileSync("convert", [original, "-auto-orient", upright]);
    expect(psnr(upright, path)).toBeGreaterThan(30);
    // A name beyond ASCII: an ASCII stand-in and the UTF-8 name.
    expect(headers["content-disposition"]).toBe("attachment; filename=\"__.jpg\"; filename*=UTF-8''%E5%86%99%E7%9C%9F.jpg");
  });

  test.each([2, 3, 4, 5, 6, 7, 8])("where a decoder leaves the stored pixels as they are, EXIF orientation %i turns them", async (orientation) => {
    const marked = join(work, `orientation-${orientation}.jpg`);
    writeFileSync(marked, fixture("phone.jpg"));
    execFileSync("exiftool", ["-q", "-overwrite_original", `-Orientation=${orientation}`, "-n", marked]);
    const reference = join(work, `orientation-${orientation}-reference.png`);
    execFileSync("convert", [marked, "-auto-orient", reference]);
    const { stored, jpeg } = await page.evaluate(
      async ([base64, orientation]) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        // Decoded without its EXIF, as a decoder that ignores the orientation would see it.
        const unmarked = window.chatMedia.stripImageMetadata(bytes, "image/jpeg").bytes;
        const image = await createImageBitmap(new Blob([unmarked as Uint8Array<ArrayBuffer>], { type: "image/jpeg" }));
        const stored = [image.width, image.height];
        const jpeg = await window.chatMedia.encodeUpright(image, orientation, 0.92);
        let binary = "";
        for (const byte of jpeg) binary += String.fromCharCode(byte);
        return { stored, jpeg: btoa(binary) };
      },
      [readFileSync(marked).toString("base64"), orientation] as const,
    );
    expect(stored, `orientation ${orientation}`).toEqual([96, 64]);
    const turned = join(work, `orientation-${orientation}-turned.jpg`);
    writeFileSync(turned, Buffer.from(jpeg, "base64"));
    expect(size(turned), `orientation ${orientation}`).toEqual(orientation >= 5 ? [64, 96] : [96, 64]);
    expect(psnr(reference, turned), `orientation ${orientation}`).toBeGreaterThan(30);
  });

  test("an AVIF photo arrives as a JPEG without metadata, named .jpg", async () => {
    expect(privateTags(fixturePath("photo.avif")).length).toBeGreaterThan(3);
    const outcome = await upload("photo.avif", "IMG_2024.avif", "image/avif");
    expect(outcome).toMatchObject({ descriptor: { filename: "IMG_2024.jpg", type: "image/jpeg" } });
    const { path, headers } = await lastReceived("jpg");
    expect(exif(path)["File:FileType"]).toBe("JPEG");
    expect(privateTags(path)).toEqual([]);
    // The AVIF's own rotation is applied by the decoder.
    expect(size(path)).toEqual([64, 96]);
    expect(headers["content-disposition"]).toBe('attachment; filename="IMG_2024.jpg"');
  });

  test.each([
    ["photo.heic", "IMG_1.HEIC", "image/heic", "This photo is HEIC/HEIF. Host/Blossom only accepts JPEG, PNG, WebP, or GIF — save it as JPEG or PNG and try again."],
    ["clip.mov", "clip.mov", "video/quicktime", "This video is not MP4. Host/Blossom only accepts MP4 video — export the clip as MP4 and try again."],
    ["clip.mov", "clip.jpg", "image/jpeg", "This video is not MP4. Host/Blossom only accepts MP4 video — export the clip as MP4 and try again."],
  ])("%s as %s is refused with its text, and nothing is sent", async (file, name, type, text) => {
    const before = (await run.tenant.requests({ method: "PUT", path: "/upload" })).length;
    expect(await upload(file, name, type)).toEqual({ error: text });
    expect(await run.tenant.requests({ method: "PUT", path: "/upload" })).toHaveLength(before);
  });

  test("a refusal of the server reaches the member with its reason", async () => {
    await run.tenant.script({ method: "PUT", path: "/upload", status: 507, body: { error: "storage is full" }, times: 1 });
    expect(await upload("notes.txt", "notes.txt", "text/plain")).toEqual({ error: "Host/Blossom rejected the upload (507): storage is full" });
  });
});

describe("attachment views", () => {
  test("an image loads through a get authorisation the tenant accepts and opens in the lightbox", async () => {
    const outcome = await upload("edited.png");
    if (!("descriptor" in outcome)) throw new Error(outcome.error);
    const view = await run.openPage();
    await view.evaluate(([a, tenantUrl]) => window.mountMediaProbe([a], tenantUrl), [outcome.descriptor, run.tenant.url] as const);
    const image = view.getByTestId("chat-attachment-image").locator("img");
    await image.waitFor();
    await view.waitForFunction(() => (document.querySelector("[data-testid=chat-attachment-image] img") as HTMLImageElement | null)?.naturalWidth === 96);
    const gets = await run.tenant.requests({ method: "GET", pathPrefix: "/media/" });
    expect(gets.at(-1)).toMatchObject({ path: new URL(outcome.descriptor.url).pathname, status: 200 });
    expect(String(gets.at(-1)?.headers.authorization)).toMatch(/^Nostr /);

    const lightbox = view.getByTestId("chat-image-lightbox");
    const open = async () => {
      await view.getByTestId("chat-image-expand").click();
      await lightbox.waitFor();
    };
    await open();
    expect(await lightbox.getAttribute("aria-label")).toBe("edited.png");
    await view.getByTestId("chat-image-lightbox-img").click();
    expect(await lightbox.isVisible()).toBe(true);
    await view.keyboard.press("Escape");
    await lightbox.waitFor({ state: "detached" });
    await open();
    await lightbox.click({ position: { x: 5, y: 5 } });
    await lightbox.waitFor({ state: "detached" });
    await open();
    await view.getByTestId("chat-image-lightbox-close").click();
    await lightbox.waitFor({ state: "detached" });
    await view.context().close();
  });

  test("a file downloads under its name with the bytes the server holds", async () => {
    const outcome = await upload("notes.txt", "notes.txt", "text/plain");
    if (!("descriptor" in outcome)) throw new Error(outcome.error);
    const view = await run.openPage();
    await view.evaluate(([a, tenantUrl]) => window.mountMediaProbe([a], tenantUrl), [outcome.descriptor, run.tenant.url] as const);
    const button = view.getByTestId("chat-attachment-file");
    expect(await button.textContent()).toBe("notes.txt29 B");
    const [download] = await Promise.all([view.waitForEvent("download"), button.click()]);
    expect(download.suggestedFilename()).toBe("notes.txt");
    const saved = join(work, "downloaded.txt");
    await download.saveAs(saved);
    expect(readFileSync(saved)).toEqual(fixture("notes.txt"));
    await view.context().close();
  });
});

