// Upload of a chat attachment to the community's media server: the file is identified by its
// first bytes, images lose their metadata, HEIC and AVIF photos become JPEG, video other than MP4
// is refused; then one signed PUT to "/upload", whose answer (a blob descriptor) becomes the
// attachment the message names.

import { hostFetch } from "../../platform/hostFetch";
import { withTimeLimit } from "../../platform/timeLimit";
import type { MediaAttachment } from "../events";
import { relayHostOf, relayHttpOrigin } from "../relayUrls";
import { signMediaAuthorization } from "./authorization";
import {
  CONVERTED_JPEG_QUALITY,
  MAX_DISPOSITION_NAME_LENGTH,
  MAX_UPLOAD_BYTES,
  UPLOAD_ERRORS,
  UPLOAD_TIMEOUT_MS,
  uploadFailed,
  uploadRejected,
} from "./constants";
import { sniffImageType, sniffMediaKind } from "./sniff";
import { stripImageMetadata } from "./strip";
import { jpegOrientation, sha256Hex, webviewImageCodec, type ImageCodec } from "./webview";

/** What the media server answered for an upload; serves as a `MediaAttachment`. */
export interface MediaDescriptor extends MediaAttachment {
  url: string;
  sha256: string;
  size: number;
  type: string;
  /** The local name after preparation. */
  filename: string;
  dim?: string;
}

/** A file to upload: a browser File, or its bytes with the declared type and name. */
export type UploadFile = File | UploadBytes;

export interface UploadBytes {
  bytes: Uint8Array;
  type: string;
  name: string;
}

export interface PreparedUpload {
  bytes: Uint8Array;
  type: string;
  filename: string;
}

export interface UploadOptions {
  /** The decoder and encoder for conversions; the webview's own by default. */
  codec?: ImageCodec;
}

const OCTET_STREAM = "application/octet-stream";

const isBlob = (file: unknown): file is Blob => typeof Blob !== "undefined" && file instanceof Blob;

/** Fails with the texts of an empty file and of one over 25 MiB. */
export function checkUploadSize(file: UploadFile | { size: number }): void {
  const size = isBlob(file) || !("bytes" in file) ? file.size : file.bytes.length;
  if (!(size > 0)) throw new Error(UPLOAD_ERRORS.empty);
  if (size > MAX_UPLOAD_BYTES) throw new Error(UPLOAD_ERRORS.tooLarge);
}

/** The name with its last extension replaced by ".jpg". */
export function jpegFileName(name: string): string {
  if (!name) return "file.jpg";
  return /\.[A-Za-z0-9]+$/.test(name) ? name.replace(/\.[A-Za-z0-9]+$/, ".jpg") : `${name}.jpg`;
}

/**
 * A JPEG its EXIF turns: its stored pixels are sideways, and the metadata that says so is about
 * to go. Drawn upright by the webview and encoded again, it shows the same without any EXIF; where
 * that cannot be done it is stripped as it is.
 */
async function uprightJpeg(bytes: Uint8Array, codec: ImageCodec): Promise<Uint8Array | undefined> {
  const orientation = jpegOrientation(bytes);
  if (orientation === undefined || orientation === 1) return undefined;
  try {
    const jpeg = await codec.toJpeg(bytes, "image/jpeg", { orientation, quality: CONVERTED_JPEG_QUALITY });
    return sniffImageType(jpeg) === "image/jpeg" ? jpeg : undefined;
  } catch {
    return undefined;
  }
}

/** The bytes, type and name that go to the media server, or the reason the file cannot go. */
export async function prepareUpload(
  bytes: Uint8Array,
  declaredType: string,
  name: string,
  codec: ImageCodec = webviewImageCodec,
): Promise<PreparedUpload> {
  const kind = sniffMediaKind(bytes, declaredType);
  switch (kind.kind) {
    case "image": {
      const source = kind.type === "image/jpeg" ? ((await uprightJpeg(bytes, codec)) ?? bytes) : bytes;
      const stripped = stripImageMetadata(source, kind.type);
      return { bytes: stripped.bytes, type: stripped.type, filename: name };
    }
    case "heic":
    case "avif": {
      const failure = kind.kind === "heic" ? UPLOAD_ERRORS.heic : UPLOAD_ERRORS.avif;
      let jpeg: Uint8Array;
      try {
        jpeg = await codec.toJpeg(bytes, `image/${kind.kind}`, { quality: CONVERTED_JPEG_QUALITY });
      } catch {
        throw new Error(failure);
      }
      if (sniffImageType(jpeg) !== "image/jpeg") throw new Error(failure);
      return { bytes: stripImageMetadata(jpeg, "image/jpeg").bytes, type: "image/jpeg", filename: jpegFileName(name) };
    }
    case "video-mp4":
      return { bytes, type: "video/mp4", filename: name };
    case "video-other": {
      const declaredImage = typeof declaredType === "string" && declaredType.startsWith("image/");
      throw new Error(kind.label.startsWith("ISO-BMFF") && declaredImage ? UPLOAD_ERRORS.imageContainer : UPLOAD_ERRORS.video);
    }
    case "file":
      return { bytes, type: kind.type, filename: name };
  }
}

// C0 and C1 controls and DEL.
// eslint-disable-next-line no-control-regex
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f]/g;

/** The file name as it may stand in the header: no quotes, backslashes, slashes or controls, at most 180 characters. */
export function safeDispositionName(name: string): string {
  const replaced = name.replace(/["\\/]/g, "_").replace(CONTROL_CHARACTERS, "_");
  const cut = Array.from(replaced).slice(0, MAX_DISPOSITION_NAME_LENGTH).join("");
  return cut || "file";
}

/** RFC 8187 value characters; everything else is percent-encoded. */
function encodeExtValue(text: string): string {
  return encodeURIComponent(text).replace(/['()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
}

/**
 * Content-Disposition of an upload. An ASCII name goes as `filename="…"`; a name beyond ASCII
 * (which a header cannot carry as it is) goes as an ASCII stand-in with "_" for the other
 * characters, plus its UTF-8 form in `filename*`.
 */
export function contentDisposition(name: string): string {
  const safe = safeDispositionName(name);
  if (/^[\x20-\x7e]*$/.test(safe)) return `attachment; filename="${safe}"`;
  const ascii = Array.from(safe, (c) => (/^[\x20-\x7e]$/.test(c) ? c : "_")).join("");
  return `attachment; filename="${ascii}"; filename*=UTF-8''${encodeExtValue(safe)}`;
}

async function readUpload(file: UploadFile): Promise<UploadBytes> {
  if (isBlob(file)) return { bytes: new Uint8Array(await file.arrayBuffer()), type: file.type ?? "", name: file.name ?? "" };
  return { bytes: file.bytes, type: file.type ?? "", name: file.name ?? "" };
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

function rejectionReason(status: number, text: string): string {
  const trimmed = text.trim();
  try {
    const value: unknown = JSON.parse(trimmed);
    if (isObject(value) && typeof value.error === "string" && value.error.trim()) return value.error.trim();
  } catch {
    // not JSON: the text itself is the reason
  }
  return trimmed || uploadFailed(status);
}

function descriptorOf(value: unknown, prepared: PreparedUpload): MediaDescriptor {
  if (!isObject(value)) throw new Error(UPLOAD_ERRORS.notObject);
  const url = typeof value.url === "string" ? value.url : "";
  const sha256 = typeof value.sha256 === "string" ? value.sha256 : "";
  if (!url || sha256.length !== 64) throw new Error(UPLOAD_ERRORS.noDescriptor);
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);
  const descriptor: MediaDescriptor = {
    url,
    sha256,
    size: typeof value.size === "number" && Number.isFinite(value.size) ? value.size : prepared.bytes.length,
    type: text(value.type) ?? text(value.mime_type) ?? (prepared.type || OCTET_STREAM),
    filename: prepared.filename,
  };
  if (typeof value.dim === "string") descriptor.dim = value.dim;
  return descriptor;
}

/** Uploads one file to the community of `tenantUrl` and gives its descriptor. */
export async function uploadMedia(file: UploadFile, tenantUrl: string, options: UploadOptions = {}): Promise<MediaDescriptor> {
  checkUploadSize(file);
  const source = await readUpload(file);
  const prepared = await prepareUpload(source.bytes, source.type, source.name, options.codec);
  const sha256 = await sha256Hex(prepared.bytes);
  const origin = relayHttpOrigin(tenantUrl);
  const authorization = await signMediaAuthorization("upload", sha256, relayHostOf(tenantUrl));
  const { status, ok, text } = await withTimeLimit(
    UPLOAD_TIMEOUT_MS,
    async (signal) => {
      const response = await hostFetch(`${origin}/upload`, {
        method: "PUT",
        headers: {
          Authorization: authorization,
          "X-SHA-256": sha256,
          "Content-Type": prepared.type || OCTET_STREAM,
          "Content-Disposition": contentDisposition(prepared.filename),
        },
        body: prepared.bytes as Uint8Array<ArrayBuffer>,
        signal,
      });
      return { status: response.status, ok: response.ok, text: await response.text() };
    },
    () => new Error(UPLOAD_ERRORS.timedOut),
  );
  if (!ok) throw new Error(uploadRejected(status, rejectionReason(status, text)));
  let value: unknown;
  try {
    value = text.trim() === "" ? {} : JSON.parse(text);
  } catch {
    throw new Error(UPLOAD_ERRORS.notJson);
  }
  return descriptorOf(value, prepared);
}
