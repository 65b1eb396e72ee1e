// The source an attachment view shows: blobs of the community's media server are fetched with
// authorisation and shown from a local object URL, released again when the inputs change or the
// view goes away. Nothing elsewhere is fetched (see fetch.ts).
import { useEffect, useState } from "react";
import { fetchMediaAuthorized, mediaHashOf, mediaServerUrl } from "./fetch";
import { isLocalObjectUrl } from "./attachments";

export interface MediaSourceInput {
  url: string;
  sha256?: string | null;
  type?: string | null;
  tenantUrl?: string | null;
  /** Show a URL that is not fetched with authorisation (no hash, or not on the media server) as it is. */
  allowBareRemote?: boolean;
}

export interface MediaSource {
  src: string | undefined;
  failed: boolean;
}

type Fetched = { key: string; src?: string; failed: boolean };

const NONE: MediaSource = { src: undefined, failed: false };

export function useAuthorizedMediaSource({ url, sha256, type, tenantUrl, allowBareRemote = false }: MediaSourceInput): MediaSource {
  const hash = mediaHashOf(url, sha256);
  const direct = isLocalObjectUrl(url);
  const fetches = !direct && Boolean(tenantUrl) && hash !== undefined && mediaServerUrl(url, tenantUrl as string) !== undefined;
  const key = fetches ? JSON.stringify([url, hash, type ?? "", tenantUrl]) : "";
  const [fetched, setFetched] = useState<Fetched | undefined>(undefined);

  useEffect(() => {
    if (!fetches) return undefined;
    let current = true;
    let objectUrl: string | undefined;
    fetchMediaAuthorized(url, hash as string, tenantUrl as string).then(
      ({ bytes, contentType }) => {
        if (!current) return;
        const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: contentType || type || "application/octet-stream" });
        objectUrl = URL.createObjectURL(blob);
        setFetched({ key, src: objectUrl, failed: false });
      },
      () => {
        if (current) setFetched({ key, failed: true });
      },
    );
    return () => {
      current = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
    // `key` stands for url, hash, type and tenantUrl.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, fetches]);

  if (direct) return { src: url, failed: false };
  if (!fetches) return allowBareRemote ? { src: url, failed: false } : NONE;
  if (!fetched || fetched.key !== key) return NONE;
  return { src: fetched.src, failed: fetched.failed };
}
