// Removal of embedded metadata from the four image formats the media server takes: location,
// camera and colour-profile data, comments and XMP leave the file; the picture stays byte for byte.
// Each stripper walks the file's own structure and gives up (undefined) on anything it cannot
// read, in which case the original bytes are used.

import { hasAscii, isPng, sniffImageType, u32be } from "./sniff";

export interface StrippedImage {
  bytes: Uint8Array;
  type: string;
}

/**
 * Collects byte ranges and joins them once at the end. Adjacent ranges of one input merge into
 * one, so that the many short runs of a JPEG's entropy-coded data cost one copy, not one view each.
 */
class Pieces {
  private sources: Uint8Array[] = [];
  private starts: number[] = [];
  private ends: number[] = [];
  private length = 0;

  /** Bytes `start` to `end` of `source`. */
  copy(source: Uint8Array, start: number, end: number): void {
    if (end <= start) return;
    const last = this.sources.length - 1;
    if (last >= 0 && this.sources[last] === source && this.ends[last] === start) this.ends[last] = end;
    else {
      this.sources.push(source);
      this.starts.push(start);
      this.ends.push(end);
    }
    this.length += end - start;
  }

  /** A part of its own, copied whole. */
  push(part: Uint8Array): void {
    this.copy(part, 0, part.length);
  }

  join(): Uint8Array {
    const out = new Uint8Array(this.length);
    let at = 0;
    this.sources.forEach((source, i) => {
      const start = this.starts[i] as number;
      const end = this.ends[i] as number;
      out.set(source.subarray(start, end), at);
      at += end - start;
    });
    return out;
  }
}

const u16be = (b: Uint8Array, at: number) => (((b[at] as number) << 8) | (b[at + 1] as number)) >>> 0;
const u32le = (b: Uint8Array, at: number) =>
  ((b[at] as number) | ((b[at + 1] as number) << 8) | ((b[at + 2] as number) << 16) | ((b[at + 3] as number) << 24)) >>> 0;

// ---- PNG --------------------------------------------------------------------------------------

const PNG_SNAPSHOT_KEYWORDS = ["kavel_agent_snapshot", "kavel_team_snapshot"];
const PNG_DROPPED = new Set(["eXIf", "zTXt", "iTXt", "iCCP"]);
const PNG_KEPT_ANCILLARY = new Set(["cHRM", "gAMA", "sBIT", "sRGB", "bKGD", "hIST", "tRNS", "sPLT", "acTL", "fcTL", "fdAT"]);

function isSnapshotText(bytes: Uint8Array, dataStart: number, dataLength: number): boolean {
  return PNG_SNAPSHOT_KEYWORDS.some(
    (keyword) => dataLength > keyword.length && hasAscii(bytes, dataStart, keyword) && bytes[dataStart + keyword.length] === 0,
  );
}

export function stripPngMetadata(bytes: Uint8Array): Uint8Array | undefined {
  if (!isPng(bytes)) return undefined;
  const out = new Pieces();
  out.copy(bytes, 0, 8);
  let keptSnapshot = false;
  let at = 8;
  while (bytes.length - at >= 12) {
    const length = u32be(bytes, at);
    const type = String.fromCharCode(bytes[at + 4] as number, bytes[at + 5] as number, bytes[at + 6] as number, bytes[at + 7] as number);
    const end = at + 12 + length;
    if (end > bytes.length) return undefined;
    let keep: boolean;
    if (type === "tEXt") {
      keep = !keptSnapshot && isSnapshotText(bytes, at + 8, length);
      if (keep) keptSnapshot = true;
    } else if (PNG_DROPPED.has(type)) {
      keep = false;
    } else if (((bytes[at + 4] as number) & 0x20) !== 0) {
      keep = PNG_KEPT_ANCILLARY.has(type);
    } else {
      keep = true;
    }
    if (keep) out.copy(bytes, at, end);
    at = end;
    if (type === "IEND") return out.join();
  }
  return undefined;
}

// ---- JPEG -------------------------------------------------------------------------------------

const SOS = 0xda;
const EOI = 0xd9;

/** An APP0 segment that is a JFIF header whose thumbnail fills it exactly. */
function isJfifHeader(bytes: Uint8Array, payload: number, length: number): boolean {
  if (length < 14 || !hasAscii(bytes, payload, "JFIF") || bytes[payload + 4] !== 0) return false;
  return length === 14 + 3 * (bytes[payload + 12] as number) * (bytes[payload + 13] as number);
}

function keepsJpegSegment(marker: number, bytes: Uint8Array, payload: number, length: number): boolean {
  if (marker === 0xe0) return isJfifHeader(bytes, payload, length);
  if (marker === 0xee) return length === 12 && hasAscii(bytes, payload, "Adobe");
  if ((marker >= 0xe1 && marker <= 0xed) || marker === 0xef || marker === 0xfe) return false;
  return true;
}

export function stripJpegMetadata(bytes: Uint8Array): Uint8Array | undefined {
  const n = bytes.length;
  if (n < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return undefined;
  const out = new Pieces();
  out.copy(bytes, 0, 2);
  let inScan = false;
  let at = 2;
  while (at < n) {
    if (bytes[at] !== 0xff) {
      if (!inScan) return undefined;
      // Entropy-coded data runs to the next 0xFF.
      const next = bytes.indexOf(0xff, at);
      const end = next === -1 ? n : next;
      out.copy(bytes, at, end);
      at = end;
      continue;
    }
    let m = at + 1;
    while (m < n && bytes[m] === 0xff) m += 1;
    if (m >= n) return undefined;
    const marker = bytes[m] as number;
    if ((inScan && marker === 0x00) || (marker >= 0xd0 && marker <= 0xd7) || marker === 0x01) {
      out.copy(bytes, at, m + 1);
      at = m + 1;
      continue;
    }
    if (marker === EOI) {
      out.copy(bytes, m - 1, m + 1);
      return out.join();
    }
    if (marker === 0xd8 || n - (m + 1) < 2) return undefined;
    const length = u16be(bytes, m + 1);
    const end = m + 1 + length;
    if (length < 2 || end > n) return undefined;
    if (keepsJpegSegment(marker, bytes, m + 3, length - 2)) out.copy(bytes, at, end);
    inScan = marker === SOS;
    at = end;
  }
  return undefined;
}

// ---- WebP -------------------------------------------------------------------------------------

const WEBP_KEPT = new Set(["VP8 ", "VP8L", "VP8X", "ALPH", "ANIM", "ANMF"]);
/** VP8X flags without ICC profile (0x20), EXIF (0x08) and XMP (0x04). */
const VP8X_FLAGS_KEPT = 0xd3;

export function stripWebpMetadata(bytes: Uint8Array): Uint8Array | undefined {
  const n = bytes.length;
  if (n < 12 || !hasAscii(bytes, 0, "RIFF") || !hasAscii(bytes, 8, "WEBP") || u32le(bytes, 4) !== n - 8) return undefined;
  const chunks = new Pieces();
  let at = 12;
  while (n - at >= 8) {
    const code = String.fromCharCode(bytes[at] as number, bytes[at + 1] as number, bytes[at + 2] as number, bytes[at + 3] as number);
    const size = u32le(bytes, at + 4);
    const end = at + 8 + size + (size & 1);
    if (end > n) return undefined;
    if (code === "VP8X" && size > 0) {
      const chunk = bytes.slice(at, end);
      chunk[8] = (chunk[8] as number) & VP8X_FLAGS_KEPT;
      chunks.push(chunk);
    } else if (WEBP_KEPT.has(code)) {
      chunks.copy(bytes, at, end);
    }
    at = end;
  }
  const body = chunks.join();
  const out = new Uint8Array(12 + body.length);
  out.set(bytes.subarray(0, 4), 0);
  new DataView(out.buffer).setUint32(4, body.length + 4, true);
  out.set(bytes.subarray(8, 12), 8);
  out.set(body, 12);
  return out;
}

// ---- GIF --------------------------------------------------------------------------------------

const GIF_TRAILER = 0x3b;
const GIF_IMAGE = 0x2c;
const GIF_EXTENSION = 0x21;
const GIF_LOOPING_IDS = ["NETSCAPE2.0", "ANIMEXTS1.0"];

const colourTableSize = (flags: number) => ((flags & 0x80) !== 0 ? 3 * 2 ** ((flags & 0x07) + 1) : 0);

/** The offset after a chain of data sub-blocks starting at `at`, or undefined when it runs past the end. */
function afterSubBlocks(bytes: Uint8Array, at: number): number | undefined {
  let p = at;
  for (;;) {
    if (p >= bytes.length) return undefined;
    const size = bytes[p] as number;
    p += 1 + size;
    if (size === 0) return p;
  }
}

export function stripGifMetadata(bytes: Uint8Array): Uint8Array | undefined {
  const n = bytes.length;
  if (n < 13 || !(hasAscii(bytes, 0, "GIF87a") || hasAscii(bytes, 0, "GIF89a"))) return undefined;
  const out = new Pieces();
  let at = 13 + colourTableSize(bytes[10] as number);
  if (at > n) return undefined;
  out.copy(bytes, 0, at);
  for (;;) {
    if (at >= n) return undefined;
    const block = bytes[at] as number;
    if (block === GIF_TRAILER) {
      out.copy(bytes, at, at + 1);
      return out.join();
    }
    if (block === GIF_IMAGE) {
      if (at + 10 > n) return undefined;
      const lzw = at + 10 + colourTableSize(bytes[at + 9] as number);
      const end = lzw < n ? afterSubBlocks(bytes, lzw + 1) : undefined;
      if (end === undefined || end > n) return undefined;
      out.copy(bytes, at, end);
      at = end;
      continue;
    }
    if (block !== GIF_EXTENSION || at + 1 >= n) return undefined;
    const label = bytes[at + 1] as number;
    if (label === 0xf9) {
      if (at + 8 > n || bytes[at + 2] !== 4 || bytes[at + 7] !== 0) return undefined;
      out.copy(bytes, at, at + 8);
      at += 8;
      continue;
    }
    let end: number | undefined;
    if (label === 0xff) {
      if (at + 14 > n || bytes[at + 2] !== 11) return undefined;
      const looping =
        at + 19 <= n &&
        bytes[at + 14] === 3 &&
        bytes[at + 15] === 1 &&
        bytes[at + 18] === 0 &&
        GIF_LOOPING_IDS.some((id) => hasAscii(bytes, at + 3, id));
      if (looping) {
        out.copy(bytes, at, at + 19);
        at += 19;
        continue;
      }
      end = afterSubBlocks(bytes, at + 14);
    } else {
      end = afterSubBlocks(bytes, at + 2);
    }
    if (end === undefined || end > n) return undefined;
    at = end;
  }
}

// ---- all four ---------------------------------------------------------------------------------

const STRIPPERS: Record<string, (bytes: Uint8Array) => Uint8Array | undefined> = {
  "image/png": stripPngMetadata,
  "image/jpeg": stripJpegMetadata,
  "image/webp": stripWebpMetadata,
  "image/gif": stripGifMetadata,
};

/**
 * The image without its metadata, typed by what it is. Bytes that are none of the four formats
 * stay as they are, typed with the hint unless that is empty or an image type.
 */
export function stripImageMetadata(bytes: Uint8Array, typeHint = ""): StrippedImage {
  const sniffed = sniffImageType(bytes);
  const strip = sniffed ? STRIPPERS[sniffed] : undefined;
  if (!strip) {
    const hint = typeof typeHint === "string" ? typeHint : "";
    return { bytes, type: hint && !hint.startsWith("image/") ? hint : "application/octet-stream" };
  }
  const out = strip(bytes) ?? bytes;
  return { bytes: out, type: sniffImageType(out) || sniffed };
}
