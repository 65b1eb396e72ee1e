import { describe, expect, test, vi } from "vitest";
import { SCREENSHOT_MAX_BYTES, TicketScreenshotTooLargeError } from "./model";
import { compressScreenshot, fitWithin, type ImageSize, type ScreenshotCodec } from "./screenshot";

interface Try {
  size: string;
  type: string;
  quality: number;
}

// A codec whose encodings come out at `lengthOf(try)` characters, recording every try.
function stubCodec(image: ImageSize, lengthOf: (t: Try) => number | null | "throw") {
  const tries: Try[] = [];
  const release = vi.fn();
  const codec: ScreenshotCodec = {
    decode: vi.fn(async () => ({ image: {} as CanvasImageSource, ...image, release })),
    encode: async (_, size, type, quality) => {
      const t = { size: `${size.width}x${size.height}`, type, quality };
      tries.push(t);
      const length = lengthOf(t);
      if (length === "throw") throw new Error("encoder broke");
      return length === null ? null : new Blob([String(length)], { type });
    },
    toDataUrl: async (blob) => "d".repeat(Number(await blob.text())),
  };
  return { codec, tries, release };
}

// Only the size of the file is read before decoding, and the stub decoder reads nothing.
const file = (bytes: number) => ({ size: bytes, type: "image/png" }) as Blob;

describe("compressScreenshot", () => {
  test("a large image too detailed for the limit is tried at four sizes, eight ways each, and the shortest wins", async () => {
    let n = 0;
    const { codec, tries, release } = stubCodec({ width: 4000, height: 3000 }, () => 2_000_000 - n++);
    const url = await compressScreenshot(file(1000), codec);
    expect([...new Set(tries.map((t) => t.size))]).toEqual(["2560x1920", "1920x1440", "1440x1080", "1280x960"]);
    expect(tries).toHaveLength(32);
    expect(tries.slice(0, 8).map((t) => `${t.type}@${t.quality}`)).toEqual([
      "image/webp@0.86",
      "image/webp@0.74",
      "image/webp@0.62",
      "image/webp@0.5",
      "image/jpeg@0.86",
      "image/jpeg@0.74",
      "image/jpeg@0.62",
      "image/jpeg@0.5",
    ]);
    expect(url).toHaveLength(2_000_000 - 31);
    expect(release).toHaveBeenCalledOnce();
  });

  test("returns the first encoding within the limit, skipping ones that fail", async () => {
    const { codec, tries } = stubCodec({ width: 4000, height: 3000 }, (t) =>
      t.type === "image/webp" ? (t.quality === 0.86 ? "throw" : null) : t.quality === 0.74 ? 1_200_000 : 1_300_000,
    );
    expect(await compressScreenshot(file(10), codec)).toHaveLength(1_200_000);
    expect(tries).toHaveLength(6);
  });

  test("a small image is encoded at its own size only, WebP at 0.86 first", async () => {
    const { codec, tries } = stubCodec({ width: 1000, height: 800 }, () => 1_500_000);
    await compressScreenshot(file(10), codec);
    expect(tries[0]).toEqual({ size: "1000x800", type: "image/webp", quality: 0.86 });
    expect(new Set(tries.map((t) => t.size))).toEqual(new Set(["1000x800"]));
    expect(tries).toHaveLength(8);
  });

  test("accepts exactly the byte limit and refuses one more before decoding", async () => {
    const ok = stubCodec({ width: 10, height: 10 }, () => 100);
    expect(await compressScreenshot(file(SCREENSHOT_MAX_BYTES), ok.codec)).toHaveLength(100);
    const big = stubCodec({ width: 10, height: 10 }, () => 100);
    const refusal = compressScreenshot(file(SCREENSHOT_MAX_BYTES + 1), big.codec);
    await expect(refusal).rejects.toBeInstanceOf(TicketScreenshotTooLargeError);
    await expect(refusal).rejects.toMatchObject({ name: "TicketScreenshotTooLargeError", message: "Screenshot must be under 5 MB." });
    expect(big.codec.decode).not.toHaveBeenCalled();
  });

  test("fails with its texts, releasing the decoded image", async () => {
    const none = stubCodec({ width: 100, height: 50 }, () => null);
    await expect(compressScreenshot(file(10), none.codec)).rejects.toThrow("Could not process screenshot.");
    expect(none.release).toHaveBeenCalledOnce();

    const unreadable = stubCodec({ width: 100, height: 50 }, () => 10);
    unreadable.codec.toDataUrl = () => Promise.reject(new Error("reader failed"));
    await expect(compressScreenshot(file(10), unreadable.codec)).rejects.toThrow("Could not encode screenshot.");
    expect(unreadable.release).toHaveBeenCalledOnce();
  });

  test.each<[ImageSize, number, ImageSize]>([
    [{ width: 4000, height: 3000 }, 2560, { width: 2560, height: 1920 }],
    [{ width: 3000, height: 4000 }, 1920, { width: 1440, height: 1920 }],
    [{ width: 1000, height: 800 }, 2560, { width: 1000, height: 800 }],
    [{ width: 10000, height: 1 }, 1280, { width: 1280, height: 1 }],
  ])("fitWithin(%j, %d) is %j", (size, target, expected) => {
    expect(fitWithin(size, target)).toEqual(expected);
  });
});
