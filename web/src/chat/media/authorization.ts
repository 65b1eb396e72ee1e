// The signed authorisation every request to the media server carries: a short-lived kind 24242
// event naming what is done (upload or get), the blob's hash and the server, sent as
// "Authorization: Nostr <base64 of the event's JSON>".
import { bytesToBase64 } from "../../platform/base64";
import { signEvent, type SignedEvent } from "../../platform/identity";
import { MEDIA_AUTHORIZATION_KIND, MEDIA_AUTHORIZATION_LIFETIME_SECONDS } from "./constants";

export type MediaVerb = "upload" | "get";

const CONTENT: Record<MediaVerb, string> = { upload: "Upload file", get: "Get media" };

/** The unsigned authorisation of `verb` for a blob on `host`, created at `nowMs`. */
export function mediaAuthorizationRequest(verb: MediaVerb, sha256: string, host: string, nowMs = Date.now()) {
  const createdAt = Math.floor(nowMs / 1000);
  return {
    kind: MEDIA_AUTHORIZATION_KIND,
    content: CONTENT[verb],
    tags: [
      ["t", verb],
      ["x", sha256],
      ["expiration", String(createdAt + MEDIA_AUTHORIZATION_LIFETIME_SECONDS)],
      ["server", host],
    ],
    createdAt,
  };
}

/** The header value for a signed authorisation event. */
export function authorizationHeader(event: SignedEvent): string {
  return `Nostr ${bytesToBase64(new TextEncoder().encode(JSON.stringify(event)))}`;
}

/** Signs the authorisation of `verb` for the blob and gives the "Authorization" header value. */
export async function signMediaAuthorization(verb: MediaVerb, sha256: string, host: string): Promise<string> {
  return authorizationHeader(await signEvent(mediaAuthorizationRequest(verb, sha256, host)));
}
