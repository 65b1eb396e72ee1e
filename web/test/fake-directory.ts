// The directory service behind the fake bridge: the desktop program's HTTP and signing commands
// answered in the test, every request kept as it was sent.
import type { HostHttpRequest } from "../src/platform/hostFetch";
import { installFakeBridge, type FakeBridge } from "./fake-bridge";

export interface DirectoryReply {
  status?: number;
  body?: unknown;
}

export interface SentRequest {
  method: string;
  /** The path below the host, "/directory" included. */
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

export interface FakeDirectory {
  bridge: FakeBridge;
  requests: SentRequest[];
  /** The answer to "<METHOD> <path below /directory>"; a function may hold the answer back. */
  route(key: string, reply: DirectoryReply | (() => DirectoryReply | Promise<DirectoryReply>)): void;
}

export function installFakeDirectory(): FakeDirectory {
  const bridge = installFakeBridge();
  const requests: SentRequest[] = [];
  const routes = new Map<string, DirectoryReply | (() => DirectoryReply | Promise<DirectoryReply>)>();
  bridge.handle("identity_sign_event", (args) => ({ ...(args.request as object), id: "1", pubkey: "f".repeat(64), created_at: 1, sig: "2" }));
  bridge.handle("host_http_request", async (args) => {
    const request = args.request as HostHttpRequest;
    const path = new URL(request.url).pathname;
    requests.push({ method: request.method, path, headers: request.headers, body: request.body === undefined ? undefined : JSON.parse(request.body) });
    const found = routes.get(`${request.method} ${path.replace(/^\/directory/, "")}`);
    const reply = typeof found === "function" ? await found() : (found ?? { status: 404, body: { error: "not_found" } });
    return { status: reply.status ?? 200, body: JSON.stringify(reply.body ?? {}), contentType: "application/json" };
  });
  return { bridge, requests, route: (key, reply) => routes.set(key, reply) };
}
