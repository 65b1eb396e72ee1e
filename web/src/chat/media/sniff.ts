// What a file really is, from its first bytes: the four image formats the media server takes, and
// the brands of an ISO base media file (HEIC, AVIF, MP4, QuickTime and the rest).

export type ImageType = "image/png" | "image/jpeg" | "image/gif" | "image/webp";

export type MediaKind =
  | { kind: "image"; type: ImageType }
  | { kind: "avif" }
  | { kind: "heic" }
  | { kind: "video-mp4" }
  | { kind: "video-other"; label: string }
  | { kind: "file"; type: string };

const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

/** True when `bytes` holds the ASCII text `text` at `offset`. */
export function hasAscii(bytes: Uint8Array, offset: number, text: string): boolean {
  if (offset + text.length > bytes.length) return false;
  for (let i = 0; i < text.length; i += 1) {
    if (bytes[offset + i] !== text.charCodeAt(i)) return false;
  }
  return true;
}

export function isPng(bytes: Uint8Array): boolean {
  return bytes.length >= 8 && PNG_SIGNATURE.every((b, i) => bytes[i] === b);
}

/** The image type of `bytes` by its signature, else `fallback`. */
export function sniffImageType(bytes: Uint8Array, fallback = ""): ImageType | string {
  if (isPng(bytes)) return "image/png";
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8) return "image/jpeg";
  if (bytes.length >= 6 && (hasAscii(bytes, 0, "GIF87a") || hasAscii(bytes, 0, "GIF89a"))) return "image/gif";
  if (bytes.length >= 12 && hasAscii(bytes, 0, "RIFF") && hasAscii(bytes, 8, "WEBP")) return "image/webp";
  return fallback;
}

export const u32be = (b: Uint8Array, at: number) =>
  (((b[at] as number) << 24) | ((b[at + 1] as number) << 16) | ((b[at + 2] as number) << 8) | (b[at + 3] as number)) >>> 0;

const brandAt = (b: Uint8Array, at: number) => String.fromCharCode(b[at] as number, b[at + 1] as number, b[at + 2] as number, b[at + 3] as number);

/** The brands of the first ("ftyp") box: the major brand first, then the compatible ones. */
export function isoBrands(bytes: Uint8Array): string[] | undefined {
  if (bytes.length < 16 || !hasAscii(bytes, 4, "ftyp")) return undefined;
  let size = u32be(bytes, 0);
  let start = 8;
  if (size === 1) {
    if (bytes.length < 24 || u32be(bytes, 8) !== 0) return undefined;
    size = u32be(bytes, 12);
    start = 16;
  } else if (size === 0) {
    size = bytes.length;
  }
  if (size < start + 8) return undefined;
  const end = Math.min(size, bytes.length);
  if (end - start < 8) return undefined;
  const brands = [brandAt(bytes, start)];
  for (let at = start + 8; at + 4 <= end; at += 4) brands.push(brandAt(bytes, at));
  return brands;
}

const AVIF_BRANDS = new Set(["avif", "avis"]);
const HEIC_BRANDS = new Set(["heic", "heif", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"]);
const MP4_BRANDS = new Set(["isom", "iso2", "iso3", "iso4", "iso5", "iso6", "iso7", "iso8", "iso9", "mp41", "mp42", "avc1", "dash", "M4V "]);

/** What the upload does with a file: an image, a photo to convert, MP4 video, another container, or a plain file. */
export function sniffMediaKind(bytes: Uint8Array, declaredType: string): MediaKind {
  const image = sniffImageType(bytes);
  if (image) return { kind: "image", type: image as ImageType };
  const brands = isoBrands(bytes);
  if (brands) {
    const major = brands[0] as string;
    if (brands.some((b) => AVIF_BRANDS.has(b))) return { kind: "avif" };
    if (brands.some((b) => HEIC_BRANDS.has(b))) return { kind: "heic" };
    if (major === "qt  ") return { kind: "video-other", label: "QuickTime/MOV" };
    if (brands.some((b) => MP4_BRANDS.has(b))) return { kind: "video-mp4" };
    // eslint-disable-next-line no-control-regex
    const shown = major.replace(/[\u0000 ]+$/, "");
    return { kind: "video-other", label: `ISO-BMFF (${shown || "unknown"})` };
  }
  const declared = typeof declaredType === "string" ? declaredType : "";
  return { kind: "file", type: declared && !declared.startsWith("image/") ? declared : "application/octet-stream" };
}
