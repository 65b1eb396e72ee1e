// What media upload asks of the webview itself: SHA-256, and decoding a photo and encoding it
// again as JPEG (HEIC and AVIF conversion; JPEGs whose EXIF says they are turned). A webview
// without a decoder for a format simply fails here; the caller decides what that means.

import { bytesToHex } from "@noble/hashes/utils.js";
import { CONVERTED_JPEG_QUALITY } from "./constants";
import { hasAscii, u32be } from "./sniff";

/** Lower-case hex SHA-256 by the webview's own digest. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>);
  return bytesToHex(new Uint8Array(digest));
}

/** Decodes and re-encodes pictures; each call gives JPEG bytes or fails. */
export interface ImageCodec {
  /** The picture of `bytes` (decoded as `type`) at full size, upright, as JPEG of that quality. */
  toJpeg(bytes: Uint8Array, type: string, options?: { orientation?: number; quality?: number }): Promise<Uint8Array>;
}

// ---- EXIF orientation -------------------------------------------------------------------------

const u16 = (b: Uint8Array, at: number, little: boolean) =>
  little ? (b[at] as number) | ((b[at + 1] as number) << 8) : (((b[at] as number) << 8) | (b[at + 1] as number)) >>> 0;
const u32 = (b: Uint8Array, at: number, little: boolean) =>
  little
    ? ((b[at] as number) | ((b[at + 1] as number) << 8) | ((b[at + 2] as number) << 16) | ((b[at + 3] as number) << 24)) >>> 0
    : u32be(b, at);

/** The orientation tag (1-8) of a TIFF structure at `tiff`, or undefined. */
function tiffOrientation(b: Uint8Array, tiff: number, end: number): number | undefined {
  if (tiff + 8 > end) return undefined;
  const little = hasAscii(b, tiff, "II");
  if (!little && !hasAscii(b, tiff, "MM")) return undefined;
  const ifd = tiff + u32(b, tiff + 4, little);
  if (ifd + 2 > end) return undefined;
  const count = u16(b, ifd, little);
  for (let i = 0; i < count; i += 1) {
    const entry = ifd + 2 + 12 * i;
    if (entry + 12 > end) return undefined;
    if (u16(b, entry, little) !== 0x0112) continue;
    const value = u16(b, entry + 8, little);
    return value >= 1 && value <= 8 ? value : undefined;
  }
  return undefined;
}

/** The EXIF orientation of a JPEG (1-8), or undefined when it has none. Never throws. */
export function jpegOrientation(b: Uint8Array): number | undefined {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return undefined;
  let at = 2;
  while (at + 4 <= b.length && b[at] === 0xff) {
    const marker = b[at + 1] as number;
    if (marker === 0xda || marker === 0xd9) return undefined;
    const length = u16(b, at + 2, false);
    const end = at + 2 + length;
    if (length < 2 || end > b.length) return undefined;
    if (marker === 0xe1 && length >= 16 && hasAscii(b, at + 4, "Exif") && b[at + 8] === 0 && b[at + 9] === 0) {
      return tiffOrientation(b, at + 10, end);
    }
    at = end;
  }
  return undefined;
}

/** An APP1 EXIF segment holding only an orientation, for the decoder probe below. */
function orientationSegment(orientation: number): Uint8Array {
  // prettier-ignore
  return new Uint8Array([
    0xff, 0xe1, 0x00, 0x22, 0x45, 0x78, 0x69, 0x66, 0x00, 0x00, // APP1, length 34, "Exif\0\0"
    0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08, // big-endian TIFF, IFD0 at 8
    0x00, 0x01, 0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, orientation, 0x00, 0x00, // one entry
    0x00, 0x00, 0x00, 0x00, // no next IFD
  ]);
}

// ---- canvas -----------------------------------------------------------------------------------

type Canvas2D = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

interface Surface {
  context: Canvas2D;
  encode(type: string, quality: number): Promise<Blob>;
}

function surface(width: number, height: number): Surface {
  if (typeof OffscreenCanvas !== "undefined") {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2d canvas");
    return { context, encode: (type, quality) => canvas.convertToBlob({ type, quality }) };
  }
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no 2d canvas");
  return {
    context,
    encode: (type, quality) =>
      new Promise<Blob>((resolve, reject) =>
        canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("canvas encoding failed"))), type, quality),
      ),
  };
}

/** Draws `image` (w × h as stored) upright for an EXIF orientation the decoder left alone. */
function drawOriented(context: Canvas2D, image: ImageBitmap, orientation: number): void {
  const w = image.width;
  const h = image.height;
  const transforms: Record<number, [number, number, number, number, number, number]> = {
    2: [-1, 0, 0, 1, w, 0],
    3: [-1, 0, 0, -1, w, h],
    4: [1, 0, 0, -1, 0, h],
    5: [0, 1, 1, 0, 0, 0],
    6: [0, 1, -1, 0, h, 0],
    7: [0, -1, -1, 0, h, w],
    8: [0, -1, 1, 0, 0, w],
  };
  const t = transforms[orientation];
  if (t) context.transform(...t);
  context.drawImage(image, 0, 0);
}

/** A decoded picture as JPEG, turned upright for the EXIF orientation it was stored with (1 leaves it as it is). */
export async function encodeUpright(image: ImageBitmap, orientation: number, quality: number): Promise<Uint8Array> {
  const turned = orientation >= 5;
  const target = surface(turned ? image.height : image.width, turned ? image.width : image.height);
  drawOriented(target.context, image, orientation);
  return new Uint8Array(await (await target.encode("image/jpeg", quality)).arrayBuffer());
}

let appliesOrientation: Promise<boolean> | undefined;

/**
 * Whether this webview's decoder turns a JPEG by its EXIF orientation: a 2 × 1 JPEG of its own
 * making, marked as turned a quarter, is decoded once and its size looked at.
 */
export function decoderAppliesOrientation(): Promise<boolean> {
  appliesOrientation ??= (async () => {
    const plain = surface(2, 1);
    plain.context.fillRect(0, 0, 2, 1);
    const jpeg = new Uint8Array(await (await plain.encode("image/jpeg", 0.9)).arrayBuffer());
    const marked = new Uint8Array(jpeg.length + 36);
    marked.set(jpeg.subarray(0, 2), 0);
    marked.set(orientationSegment(6), 2);
    marked.set(jpeg.subarray(2), 38);
    const image = await createImageBitmap(new Blob([marked], { type: "image/jpeg" }));
    const turned = image.width === 1 && image.height === 2;
    image.close();
    return turned;
  })().catch(() => true);
  return appliesOrientation;
}

/** The webview's own decoder and JPEG encoder. */
export const webviewImageCodec: ImageCodec = {
  async toJpeg(bytes, type, options = {}) {
    if (typeof createImageBitmap !== "function") throw new Error(`no image decoder for ${type}`);
    const orientation = options.orientation ?? 1;
    const image = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
    try {
      if (image.width < 1 || image.height < 1) throw new Error(`empty picture in ${type}`);
      const turn = orientation > 1 && !(await decoderAppliesOrientation()) ? orientation : 1;
      return await encodeUpright(image, turn, options.quality ?? CONVERTED_JPEG_QUALITY);
    } finally {
      image.close();
    }
  },
};
