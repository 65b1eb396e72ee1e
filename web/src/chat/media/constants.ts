// Limits, fixed values and failure texts of media upload and media fetches.
import { KIND_MEDIA_AUTHORIZATION } from "../events";

export const MAX_UPLOAD_BYTES = 25 * 1024 * 1024;
/** Enforced by the composer's attachment list. */
export const MAX_ATTACHMENTS_PER_MESSAGE = 8;

/** The file picker's accept list, in order. It filters the picker only; dropped or pasted files are not checked. */
export const ALLOWED_UPLOAD_TYPES: readonly string[] = Object.freeze([
  "image/png",
  "image/jpeg",
  "image/gif",
  "image/webp",
  ".png",
  ".jpg",
  ".jpeg",
  ".gif",
  ".webp",
  "application/pdf",
  "application/msword",
  "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  "application/vnd.ms-excel",
  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  "text/plain",
  "application/zip",
  ".pdf",
  ".doc",
  ".docx",
  ".xls",
  ".xlsx",
  ".txt",
  ".zip",
  "video/mp4",
  ".mp4",
]);
/** `ALLOWED_UPLOAD_TYPES` as the picker's `accept` attribute. */
export const ALLOWED_UPLOAD_ACCEPT = ALLOWED_UPLOAD_TYPES.join(",");

export const MEDIA_AUTHORIZATION_KIND = KIND_MEDIA_AUTHORIZATION;
/** An authorisation expires this long after its creation. */
export const MEDIA_AUTHORIZATION_LIFETIME_SECONDS = 600;
/** JPEG quality of photos the page converts. */
export const CONVERTED_JPEG_QUALITY = 0.92;
/** Longest file name sent in Content-Disposition. */
export const MAX_DISPOSITION_NAME_LENGTH = 180;

/** Time limits of the upload request and of a media fetch. */
export const UPLOAD_TIMEOUT_MS = 120_000;
export const FETCH_TIMEOUT_MS = 60_000;

export const UPLOAD_ERRORS = Object.freeze({
  empty: "That file is empty.",
  tooLarge: "Files must be 25 MB or smaller.",
  heic: "This photo is HEIC/HEIF. Host/Blossom only accepts JPEG, PNG, WebP, or GIF — save it as JPEG or PNG and try again.",
  avif: "This photo is AVIF. Host/Blossom only accepts JPEG, PNG, WebP, or GIF — save it as JPEG or PNG and try again.",
  video: "This video is not MP4. Host/Blossom only accepts MP4 video — export the clip as MP4 and try again.",
  imageContainer:
    "Host/Blossom treated this file as a video container and only accepts MP4. Save the image as JPEG or PNG and try again.",
  notJson: "Upload succeeded but the relay response was not JSON.",
  notObject: "Media upload returned an empty response.",
  noDescriptor: "Media upload did not return a Blossom descriptor.",
  timedOut: "Media upload timed out.",
});

/** "Host/Blossom rejected the upload (<status>): <reason>". */
export const uploadRejected = (status: number, reason: string) => `Host/Blossom rejected the upload (${status}): ${reason}`;
export const uploadFailed = (status: number) => `Upload failed (${status})`;
/** "Could not load file (<status>)"; also "(timed out)". */
export const fetchFailed = (status: number | "timed out") => `Could not load file (${status})`;
