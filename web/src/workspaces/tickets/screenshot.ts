// A screenshot made small enough to travel inside a ticket: scaled down in steps from a long side
// of 2,560 pixels to 1,280, each size encoded as WebP and then JPEG at falling qualities, until a
// data URL is short enough; failing that, the shortest one made.
import {
  SCREENSHOT_FORMATS,
  SCREENSHOT_MAX_BYTES,
  SCREENSHOT_MAX_SIDE,
  SCREENSHOT_MIN_SIDE,
  SCREENSHOT_QUALITIES,
  SCREENSHOT_TARGET_LENGTH,
  TicketScreenshotTooLargeError,
} from "./model";

export const SCREENSHOT_READ_FAILED = "Could not read screenshot.";
export const SCREENSHOT_ENCODE_FAILED = "Could not encode screenshot.";
export const SCREENSHOT_PROCESS_FAILED = "Could not process screenshot.";

export interface ImageSize {
  width: number;
  height: number;
}

export interface DecodedScreenshot extends ImageSize {
  image: CanvasImageSource;
  /** Frees the decoded pixels. */
  release(): void;
}

/** The steps compression takes; the browser's by default, stubbed in tests. */
export interface ScreenshotCodec {
  decode(file: Blob): Promise<DecodedScreenshot>;
  /** The image drawn at `size` and encoded; null when that type or quality cannot be made. */
  encode(decoded: DecodedScreenshot, size: ImageSize, type: string, quality: number): Promise<Blob | null>;
  toDataUrl(blob: Blob): Promise<string>;
}

/** `size` scaled so its long side is `target`; unchanged when it is already within it. */
export function fitWithin(size: ImageSize, target: number): ImageSize {
  const long = Math.max(size.width, size.height);
  if (long <= target) return { width: size.width, height: size.height };
  const factor = target / long;
  return { width: Math.max(1, Math.round(size.width * factor)), height: Math.max(1, Math.round(size.height * factor)) };
}

/** The long sides tried for an image whose long side is `long`. */
export function screenshotTargets(long: number): number[] {
  const floor = Math.min(SCREENSHOT_MIN_SIDE, long);
  const targets: number[] = [];
  for (let target = Math.min(SCREENSHOT_MAX_SIDE, long); target >= floor; target = Math.max(SCREENSHOT_MIN_SIDE, Math.round(target * 0.75))) {
    targets.push(target);
    if (target <= SCREENSHOT_MIN_SIDE) break;
  }
  return targets;
}

function loadImageElement(file: Blob): Promise<DecodedScreenshot> {
  const url = URL.createObjectURL(file);
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve({ image: img, width: img.naturalWidth, height: img.naturalHeight, release: () => URL.revokeObjectURL(url) });
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error(SCREENSHOT_READ_FAILED));
    };
    img.src = url;
  });
}

/** Decodes an image file: as an image bitmap where the platform has them, else through an image element. */
export async function decodeScreenshot(file: Blob): Promise<DecodedScreenshot> {
  if (typeof createImageBitmap === "function") {
    let bitmap: ImageBitmap;
    try {
      bitmap = await createImageBitmap(file);
    } catch {
      throw new Error(SCREENSHOT_READ_FAILED);
    }
    return { image: bitmap, width: bitmap.width, height: bitmap.height, release: () => bitmap.close() };
  }
  return loadImageElement(file);
}

async function encodeOnCanvas(decoded: DecodedScreenshot, size: ImageSize, type: string, quality: number): Promise<Blob | null> {
  if (typeof OffscreenCanvas === "function") {
    const canvas = new OffscreenCanvas(size.width, size.height);
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.drawImage(decoded.image, 0, 0, size.width, size.height);
    const blob = await canvas.convertToBlob({ type, quality });
    // A browser without the type answers PNG instead: that is not this try.
    return blob.type === type ? blob : null;
  }
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext("2d");
  if (!context) return null;
  context.drawImage(decoded.image, 0, 0, size.width, size.height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, quality));
  return blob && blob.type === type ? blob : null;
}

/** A blob as a data URL. */
export function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error(SCREENSHOT_ENCODE_FAILED)));
    reader.onerror = () => reject(new Error(SCREENSHOT_ENCODE_FAILED));
    reader.readAsDataURL(blob);
  });
}

export const browserScreenshotCodec: ScreenshotCodec = { decode: decodeScreenshot, encode: encodeOnCanvas, toDataUrl: readAsDataUrl };

/**
 * The screenshot as a data URL of at most 1,200,000 characters where any size and quality gets
 * there, else the shortest one made. Files over 5,000,000 bytes are refused before decoding.
 */
export async function compressScreenshot(file: Blob, codec: ScreenshotCodec = browserScreenshotCodec): Promise<string> {
  if (file.size > SCREENSHOT_MAX_BYTES) throw new TicketScreenshotTooLargeError();
  const decoded = await codec.decode(file);
  try {
    let shortest: string | null = null;
    for (const target of screenshotTargets(Math.max(decoded.width, decoded.height))) {
      const size = fitWithin(decoded, target);
      for (const type of SCREENSHOT_FORMATS) {
        for (const quality of SCREENSHOT_QUALITIES) {
          let blob: Blob | null;
          try {
            blob = await codec.encode(decoded, size, type, quality);
          } catch {
            blob = null;
          }
          if (!blob) continue;
          let url: string;
          try {
            url = await codec.toDataUrl(blob);
          } catch {
            throw new Error(SCREENSHOT_ENCODE_FAILED);
          }
          if (url.length <= SCREENSHOT_TARGET_LENGTH) return url;
          if (shortest === null || url.length < shortest.length) shortest = url;
        }
      }
    }
    if (shortest === null) throw new Error(SCREENSHOT_PROCESS_FAILED);
    return shortest;
  } finally {
    decoded.release();
  }
}
