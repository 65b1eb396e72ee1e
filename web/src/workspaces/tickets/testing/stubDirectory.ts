// A directory stand-in on the page's fetch for ticket tests: answers by "<METHOD> <path>", keeps
// every request as sent, and can be switched to a network failure.
import { vi } from "vitest";

export interface StubReply {
  status?: number;
  body?: unknown;
  /** Raw text instead of JSON. */
  text?: string;
}

export interface StubRequest {
  method: string;
  /** As sent: percent escapes kept. */
  path: string;
  /** The query as sent, "?" included; empty without one. */
  query: string;
  headers: Record<string, string>;
  body: unknown;
}

export interface StubDirectory {
  requests: StubRequest[];
  route(key: string, reply: StubReply | ((request: StubRequest) => StubReply | Promise<StubReply>)): void;
  /** Every request fails as an unreachable server does. */
  down: boolean;
}

export const STUB_DIRECTORY_URL = "http://directory.test/directory/";

export function installStubDirectory(): StubDirectory {
  const routes = new Map<string, StubReply | ((request: StubRequest) => StubReply | Promise<StubReply>)>();
  const stub: StubDirectory = { requests: [], route: (key, reply) => void routes.set(key, reply), down: false };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string, init: RequestInit = {}) => {
      const url = new URL(input);
      const request: StubRequest = {
        method: init.method ?? "GET",
        path: url.pathname.replace(/^\/directory/, ""),
        query: url.search,
        headers: { ...(init.headers as Record<string, string>) },
        body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
      };
      stub.requests.push(request);
      if (stub.down) throw new TypeError("Failed to fetch");
      const found = routes.get(`${request.method} ${request.path}`);
      const reply = typeof found === "function" ? await found(request) : (found ?? { status: 404, body: { error: "not_found" } });
      return new Response(reply.text ?? JSON.stringify(reply.body ?? {}), { status: reply.status ?? 200 });
    }),
  );
  return stub;
}
