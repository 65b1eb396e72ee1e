// Small hand-made image files for unit tests: just the structure the metadata strippers walk
// (chunks, segments, blocks), with placeholder picture data.

export const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

export function concat(...parts: Array<Uint8Array | number[]>): Uint8Array {
  const arrays = parts.map((p) => (p instanceof Uint8Array ? p : Uint8Array.from(p)));
  const out = new Uint8Array(arrays.reduce((n, a) => n + a.length, 0));
  let at = 0;
  for (const a of arrays) {
    out.set(a, at);
    at += a.length;
  }
  return out;
}

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const le32 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255, (n >>> 24) & 255];
const be16 = (n: number) => [(n >>> 8) & 255, n & 255];

// ---- PNG --------------------------------------------------------------------------------------

export const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

/** A chunk with a placeholder CRC (the strippers copy CRCs, they do not check them). */
export function pngChunk(type: string, data: Uint8Array | number[] | string = []): Uint8Array {
  const body = typeof data === "string" ? ascii(data) : Uint8Array.from(data);
  return concat(be32(body.length), ascii(type), body, [0xc0, 0xff, 0xee, body.length & 255]);
}

export const pngText = (keyword: string, text: string) => pngChunk("tEXt", concat(ascii(keyword), [0], ascii(text)));

export function png(...chunks: Uint8Array[]): Uint8Array {
  return concat(PNG_SIGNATURE, ...chunks);
}

export const PNG_IHDR = pngChunk("IHDR", [0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0]);
export const PNG_IDAT = pngChunk("IDAT", [0x78, 0x9c, 1, 2, 3]);
export const PNG_IEND = pngChunk("IEND");

// ---- JPEG -------------------------------------------------------------------------------------

export function jpegSegment(marker: number, payload: Uint8Array | number[] | string = []): Uint8Array {
  const body = typeof payload === "string" ? ascii(payload) : Uint8Array.from(payload);
  return concat([0xff, marker], be16(body.length + 2), body);
}

/** A JFIF APP0 payload with a thumbnail of w × h (its pixels included unless `pixels` says otherwise). */
export function jfif(w = 0, h = 0, pixels = 3 * w * h): Uint8Array {
  return jpegSegment(0xe0, concat(ascii("JFIF"), [0, 1, 2, 0, 0, 1, 0, 1, w, h], new Array(pixels).fill(7)));
}

export const JPEG_ADOBE = jpegSegment(0xee, concat(ascii("Adobe"), [0, 100, 0, 0, 0, 0, 1]));
export const JPEG_DQT = jpegSegment(0xdb, [0, ...new Array(64).fill(1)]);
export const JPEG_SOF = jpegSegment(0xc0, [8, 0, 1, 0, 2, 1, 1, 0x11, 0]);
export const JPEG_DHT = jpegSegment(0xc4, [0, ...new Array(16).fill(0)]);
/** Start of scan and entropy-coded data with a stuffed 0xFF, fill bytes and a restart marker. */
export const JPEG_SCAN = concat(jpegSegment(0xda, [1, 1, 0, 0, 63, 0]), [0x12, 0xff, 0x00, 0x34, 0xff, 0xff, 0xd0, 0x56, 0x78]);
export const JPEG_EOI = [0xff, 0xd9];

/** An EXIF APP1 segment with only an orientation (big-endian TIFF). */
export function exifOrientation(orientation: number): Uint8Array {
  return jpegSegment(
    0xe1,
    concat(ascii("Exif"), [0, 0], ascii("MM"), [0, 42], be32(8), be16(1), be16(0x0112), be16(3), be32(1), be16(orientation), [0, 0], be32(0)),
  );
}

export function jpeg(...segments: Array<Uint8Array | number[]>): Uint8Array {
  return concat([0xff, 0xd8], ...segments);
}

// ---- WebP -------------------------------------------------------------------------------------

export function webpChunk(code: string, data: Uint8Array | number[] | string, pad = 0): Uint8Array {
  const body = typeof data === "string" ? ascii(data) : Uint8Array.from(data);
  return concat(ascii(code), le32(body.length), body, body.length & 1 ? [pad] : []);
}

/** A RIFF WebP around `chunks`, its size right unless `size` is given. */
export function webp(chunks: Uint8Array[], size?: number): Uint8Array {
  const body = concat(...chunks);
  return concat(ascii("RIFF"), le32(size ?? body.length + 4), ascii("WEBP"), body);
}

// ---- GIF --------------------------------------------------------------------------------------

/** Header, logical screen 1 × 1 and a global colour table of two colours. */
export const GIF_HEAD = concat(ascii("GIF89a"), [1, 0, 1, 0, 0x80, 0, 0], [0, 0, 0, 255, 255, 255]);
export const GIF_CONTROL = [0x21, 0xf9, 4, 0, 10, 0, 0, 0];
export const GIF_LOOP = concat([0x21, 0xff, 11], ascii("NETSCAPE2.0"), [3, 1, 0, 0, 0]);
export const GIF_IMAGE = [0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0];
export const GIF_COMMENT = concat([0x21, 0xfe, 5], ascii("hello"), [0]);
export const GIF_XMP = concat([0x21, 0xff, 11], ascii("XMP DataXMP"), [4], ascii("<x/>"), [0]);
export const GIF_TRAILER = [0x3b];

export function gif(...blocks: Array<Uint8Array | number[]>): Uint8Array {
  return concat(GIF_HEAD, ...blocks);
}

// ---- ISO base media -------------------------------------------------------------------------

/** An "ftyp" box with the given major and compatible brands (size 0 and 1 forms on request). */
export function ftyp(major: string, compatible: string[] = [], form: "plain" | "size0" | "size1" = "plain"): Uint8Array {
  const content = concat(ascii(major), [0, 0, 0, 0], ...compatible.map(ascii));
  if (form === "size1") return concat(be32(1), ascii("ftyp"), be32(0), be32(16 + content.length), content);
  return concat(be32(form === "size0" ? 0 : 8 + content.length), ascii("ftyp"), content);
}
