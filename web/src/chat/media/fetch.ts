// Fetching an attachment from the community's media server with a signed "get" authorisation.
// Only the community's media origin is ever asked: a message can name any URL, and drawing or
// saving it must not make every reader's program fetch what its author chose (a port on this
// computer, say) and tell the author who read it and when, nor hand that server an event signed
// by the member. An attachment elsewhere is opened as a link, by the member's choice.

import { hostFetch } from "../../platform/hostFetch";
import { withTimeLimit } from "../../platform/timeLimit";
import { relayHttpOrigin } from "../relayUrls";
import { signMediaAuthorization } from "./authorization";
import { FETCH_TIMEOUT_MS, fetchFailed } from "./constants";

export interface FetchedMedia {
  bytes: Uint8Array;
  contentType: string;
}

const HTTP_URL = /^https?:\/\//i;
const MEDIA_PATH_HASH = /(?:^|\/)media\/([0-9a-f]{64})(?:\.[a-z0-9]+)?(?:$|[?#])/i;

/** The hash of a blob: the given one when it has 64 characters, else one named by a "/media/<hash>" path. */
export function mediaHashOf(url: string, sha256?: string | null): string | undefined {
  if (typeof sha256 === "string" && sha256.length === 64) return sha256;
  const match = typeof url === "string" ? MEDIA_PATH_HASH.exec(url) : null;
  return match ? (match[1] as string).toLowerCase() : undefined;
}

/** An http(s) URL as it stands, else resolved against the community's media origin. */
export function resolveMediaUrl(url: string, tenantUrl: string): URL | undefined {
  const origin = relayHttpOrigin(tenantUrl);
  try {
    return HTTP_URL.test(url) ? new URL(url) : new URL(url, `${origin}/`);
  } catch {
    return undefined;
  }
}

/** The URL when it lies on the community's media origin (a path is resolved against it), else nothing. */
export function mediaServerUrl(url: string, tenantUrl: string): URL | undefined {
  const target = resolveMediaUrl(url, tenantUrl);
  return target !== undefined && target.origin === relayHttpOrigin(tenantUrl) ? target : undefined;
}

/**
 * The bytes of a blob on the community's media origin and their type, asked for with a "get"
 * authorisation for `sha256`. Any other address fails without a request.
 */
export async function fetchMediaAuthorized(url: string, sha256: string, tenantUrl: string): Promise<FetchedMedia> {
  const target = resolveMediaUrl(url, tenantUrl);
  if (!target || (target.protocol !== "http:" && target.protocol !== "https:")) {
    throw new Error(`Could not load file (not an http or https address: ${url})`);
  }
  if (target.origin !== relayHttpOrigin(tenantUrl)) {
    throw new Error(`Could not load file (not on the community's media server: ${target.origin})`);
  }
  const headers = { Authorization: await signMediaAuthorization("get", sha256, target.host) };
  return withTimeLimit(
    FETCH_TIMEOUT_MS,
    async (signal) => {
      const response = await hostFetch(target.href, { method: "GET", headers, signal }, { binaryResponse: true });
      if (!response.ok) {
        const text = await response.text().then(
          (t) => t.trim(),
          () => "",
        );
        throw new Error(text || fetchFailed(response.status));
      }
      return {
        bytes: new Uint8Array(await response.arrayBuffer()),
        contentType: response.headers.get("Content-Type") || "application/octet-stream",
      };
    },
    () => new Error(fetchFailed("timed out")),
  );
}
