// The desktop transport for unit tests of the agent clients: native requests answered by routes,
// native event streams that a test feeds and ends. Built on the fake bridge.
import { installFakeBridge, type FakeBridge } from "./fake-bridge";

export interface FakeRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body?: string;
  /** The body as JSON, when it is. */
  json?: unknown;
}

export interface FakeReply {
  status: number;
  body?: unknown;
}

export type FakeRoute = (request: FakeRequest) => FakeReply | Promise<FakeReply>;

export interface FakeStream {
  url: string;
  streamId: string;
  stopped: boolean;
  push(text: string): void;
  /** Ends the stream as the desktop program does: a last chunk with `done`, and the failure if any. */
  end(error?: string): void;
}

export interface FakeAgentServices {
  bridge: FakeBridge;
  requests: FakeRequest[];
  streams: FakeStream[];
  /** Answers requests whose "METHOD url" (the query included) starts with `prefix`; a later route wins. */
  route(prefix: string, answer: FakeRoute | FakeReply): void;
  requestsTo(prefix: string): FakeRequest[];
}

export function installFakeAgentServices(): FakeAgentServices {
  const bridge = installFakeBridge();
  const routes: [string, FakeRoute][] = [];
  const requests: FakeRequest[] = [];
  const streams: FakeStream[] = [];
  bridge.handle("host_http_request", async (args) => {
    const request = args.request as { method: string; url: string; headers: Record<string, string>; body?: string };
    const entry: FakeRequest = { method: request.method, url: request.url, headers: request.headers, body: request.body };
    if (request.body !== undefined) {
      try {
        entry.json = JSON.parse(request.body) as unknown;
      } catch {
        // Not JSON.
      }
    }
    requests.push(entry);
    const line = `${request.method} ${request.url}`;
    const route = [...routes].reverse().find(([prefix]) => line.startsWith(prefix));
    const reply = route ? await route[1](entry) : { status: 404, body: { error: `no route for ${line}` } };
    return { status: reply.status, body: reply.body === undefined ? "" : typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body) };
  });
  bridge.handle("host_http_sse_start", (args) => {
    const streamId = args.streamId as string;
    const emit = (chunk: string, done: boolean, error: string | null) => bridge.emit("host-sse-chunk", { streamId, chunk, done, error });
    const stream: FakeStream = {
      url: args.url as string,
      streamId,
      stopped: false,
      push: (text) => emit(text, false, null),
      end: (error) => emit("", true, error ?? null),
    };
    streams.push(stream);
    return null;
  });
  bridge.handle("host_http_sse_stop", (args) => {
    for (const stream of streams) if (stream.streamId === args.streamId) stream.stopped = true;
    return null;
  });
  return {
    bridge,
    requests,
    streams,
    route(prefix, answer) {
      routes.push([prefix, typeof answer === "function" ? answer : () => answer]);
    },
    requestsTo(prefix) {
      return requests.filter((r) => `${r.method} ${r.url}`.startsWith(prefix));
    },
  };
}
