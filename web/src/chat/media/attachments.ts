// How an attachment is named and sized for the member, and how it is saved to the computer.
import type { MediaAttachment } from "../events";
import { isImageAttachment, lastUrlSegment } from "../tags";
import { normalizeLinkUrl } from "../links";
import { openExternalLink } from "../../platform/openUrl";
import { fetchMediaAuthorized, mediaHashOf, mediaServerUrl } from "./fetch";

export { isImageAttachment };

/** The trimmed file name, else the last segment of the URL, else "file". */
export function attachmentFileName(attachment: Pick<MediaAttachment, "url" | "filename">): string {
  return attachment.filename?.trim() || lastUrlSegment(attachment.url ?? "") || "file";
}

/** "<n> B", "<n.n> KB" or "<n.n> MB". */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export const isLocalObjectUrl = (url: string) => /^(?:blob|data):/i.test(url);

/** Long enough for the browser to have read a saved object URL before it is released. */
export const OBJECT_URL_RELEASE_DELAY_MS = 60_000;

/** Saves what `url` holds under `name` in the browser's download place. */
export function saveUrlAs(url: string, name: string): void {
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
}

/**
 * Downloads an attachment under its file name: a local (blob or data) URL directly; a blob of the
 * community's media server fetched with authorisation. Anything else (no tenant, no hash, or
 * another server) is opened as a link, outside the page, and only when it is a plain http(s)
 * link; otherwise nothing happens.
 */
export async function downloadAttachment(attachment: MediaAttachment, tenantUrl: string | null | undefined): Promise<void> {
  const name = attachmentFileName(attachment);
  if (isLocalObjectUrl(attachment.url)) {
    saveUrlAs(attachment.url, name);
    return;
  }
  const hash = mediaHashOf(attachment.url, attachment.sha256);
  if (!tenantUrl || !hash || mediaServerUrl(attachment.url, tenantUrl) === undefined) {
    const href = normalizeLinkUrl(attachment.url);
    if (href) openExternalLink(href);
    return;
  }
  const { bytes, contentType } = await fetchMediaAuthorized(attachment.url, hash, tenantUrl);
  const objectUrl = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: contentType || attachment.type }));
  saveUrlAs(objectUrl, name);
  setTimeout(() => URL.revokeObjectURL(objectUrl), OBJECT_URL_RELEASE_DELAY_MS);
}
