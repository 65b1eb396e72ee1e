// The desktop program's HTTP and signing commands played in Node for a fake bridge: requests go
// out with Node's fetch (real sockets, no cross-origin rules, as the native client sends them) and
// events are signed with a fixed test key through nostr-tools.
import { finalizeEvent } from "nostr-tools/pure";
import { hexToBytes } from "nostr-tools/utils";
import type { HostHttpRequest, HostHttpResponse } from "../../src/platform/hostFetch";
import type { FakeAnswer } from "../../test/fake-bridge";

export type NativeHandler = (cmd: string, args: Record<string, unknown>) => Promise<FakeAnswer | undefined>;

/** Answers `host_http_request` and `identity_sign_event`; other commands are left to the fake's table. */
export function nativeForwarder(secretKeyHex: string): NativeHandler {
  return async (cmd, args) => {
    if (cmd === "host_http_request") {
      const request = args.request as HostHttpRequest;
      try {
        const response = await fetch(request.url, { method: request.method, headers: request.headers, body: request.body, redirect: "manual" });
        const reply: HostHttpResponse = { status: response.status, body: await response.text() };
        const contentType = response.headers.get("content-type");
        if (contentType) reply.contentType = contentType;
        return { ok: reply };
      } catch (error) {
        return { err: `request failed: ${error instanceof Error ? error.message : String(error)}` };
      }
    }
    if (cmd === "identity_sign_event") {
      const request = args.request as { kind: number; content: string; tags: string[][]; created_at?: number };
      const created_at = request.created_at ?? Math.floor(Date.now() / 1000);
      return { ok: finalizeEvent({ kind: request.kind, content: request.content, tags: request.tags, created_at }, hexToBytes(secretKeyHex)) };
    }
    return undefined;
  };
}
