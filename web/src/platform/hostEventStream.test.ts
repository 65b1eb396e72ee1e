import { describe, expect, test, vi } from "vitest";
import { hostEventStream } from "./hostEventStream";
import { installFakeBridge } from "../../test/fake-bridge";

const URL_ = "https://example.org/events";
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function recorder() {
  const log: string[] = [];
  return {
    log,
    handlers: {
      onChunk: (t: string) => log.push(`chunk:${t}`),
      onError: (m: string) => log.push(`error:${m}`),
      onDone: () => log.push("done"),
    },
  };
}

describe("native event stream", () => {
  async function started() {
    const bridge = installFakeBridge({ host_http_sse_stop: { ok: null } });
    let listenersAtStart = -1;
    bridge.handle("host_http_sse_start", () => {
      listenersAtStart = bridge.listenerCount("host-sse-chunk");
      return null;
    });
    const { log, handlers } = recorder();
    const stop = await hostEventStream(URL_, handlers);
    const streamId = bridge.callsOf("host_http_sse_start")[0]!.args.streamId as string;
    const chunk = (payload: Record<string, unknown>) =>
      bridge.emit("host-sse-chunk", { streamId, chunk: "", done: false, error: null, ...payload });
    return { bridge, log, stop, streamId, chunk, listenersAtStart };
  }

  test("listens before starting, with a fresh v4 stream id, and passes its own chunks on", async () => {
    const { bridge, log, streamId, chunk, listenersAtStart } = await started();
    expect(listenersAtStart).toBe(1);
    expect(streamId).toMatch(UUID_V4);
    expect(bridge.callsOf("host_http_sse_start")[0]!.args).toEqual({ url: URL_, streamId });

    chunk({ chunk: "data: 1\n\n" });
    bridge.emit("host-sse-chunk", { streamId: "someone-else", chunk: "nope", done: true, error: "nope" });
    chunk({ chunk: "" });
    chunk({ chunk: "tail", error: "reset by peer", done: true });
    chunk({ chunk: "after done" });
    expect(log).toEqual(["chunk:data: 1\n\n", "error:reset by peer", "chunk:tail", "done"]);
    expect(bridge.listenerCount("host-sse-chunk")).toBe(0);
  });

  test("two streams at once each hear only their own id", async () => {
    const bridge = installFakeBridge({ host_http_sse_start: { ok: null } });
    const a = recorder();
    const b = recorder();
    await hostEventStream(URL_, a.handlers);
    await hostEventStream(URL_, b.handlers);
    const [idA, idB] = bridge.callsOf("host_http_sse_start").map((c) => c.args.streamId as string);
    expect(idA).not.toBe(idB);
    bridge.emit("host-sse-chunk", { streamId: idB, chunk: "b", done: false, error: null });
    bridge.emit("host-sse-chunk", { streamId: idA, chunk: "a", done: true, error: null });
    expect(a.log).toEqual(["chunk:a", "done"]);
    expect(b.log).toEqual(["chunk:b"]);
  });

  test("stopping removes the listener, then stops the native stream; no onDone or onError", async () => {
    const { bridge, log, stop, streamId, chunk } = await started();
    stop();
    chunk({ chunk: "late", done: true });
    expect(log).toEqual([]);
    expect(bridge.listenerCount("host-sse-chunk")).toBe(0);
    expect(bridge.callsOf("host_http_sse_stop").map((c) => c.args)).toEqual([{ streamId }]);
  });

  test("a failing stop command is ignored", async () => {
    const { bridge, stop } = await started();
    bridge.answer("host_http_sse_stop", { err: "gone" });
    expect(() => stop()).not.toThrow();
  });

  test("a refused start reports the native text, ends, and leaves no listener", async () => {
    const bridge = installFakeBridge({ host_http_sse_start: { err: "URL not allowed: host is not permitted" } });
    const { log, handlers } = recorder();
    const stop = await hostEventStream(URL_, handlers);
    expect(log).toEqual(["error:URL not allowed: host is not permitted", "done"]);
    expect(bridge.listenerCount("host-sse-chunk")).toBe(0);
    stop();
    expect(bridge.callsOf("host_http_sse_stop")).toHaveLength(0);
  });
});

describe("browser event stream", () => {
  function streamOf(pieces: Uint8Array[]): ReadableStream<Uint8Array> {
    return new ReadableStream({
      start(controller) {
        for (const piece of pieces) controller.enqueue(piece);
        controller.close();
      },
    });
  }

  test("decodes pieces as one UTF-8 text, joining a character split across pieces", async () => {
    const bytes = new TextEncoder().encode("data: €✓\n\n");
    vi.spyOn(globalThis, "fetch").mockResolvedValue(
      new Response(streamOf([bytes.subarray(0, 7), bytes.subarray(7, 9), bytes.subarray(9)]), { status: 200 }),
    );
    const { log, handlers } = recorder();
    await hostEventStream(URL_, handlers);
    await vi.waitFor(() => expect(log.at(-1)).toBe("done"));
    expect(log.filter((l) => l.startsWith("chunk:")).map((l) => l.slice(6)).join("")).toBe("data: €✓\n\n");
    expect(log.some((l) => l.includes("\uFFFD"))).toBe(false);
  });

  test.each([
    { status: 503, text: "SSE unavailable (503)" },
    { status: 404, text: "SSE unavailable (404)" },
  ])("a refused response ($status) reports the status and ends", async ({ status, text }) => {
    vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response("no", { status }));
    const { log, handlers } = recorder();
    await hostEventStream(URL_, handlers);
    await vi.waitFor(() => expect(log).toEqual([`error:${text}`, "done"]));
  });

  test("a failed request reports its message and ends", async () => {
    vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Failed to fetch"));
    const { log, handlers } = recorder();
    await hostEventStream(URL_, handlers);
    await vi.waitFor(() => expect(log).toEqual(["error:Failed to fetch", "done"]));
  });

  test("stopping ends with onDone only, once", async () => {
    vi.spyOn(globalThis, "fetch").mockImplementation((_url, init) =>
      new Promise((_resolve, reject) => {
        init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
      }),
    );
    const { log, handlers } = recorder();
    const stop = await hostEventStream(URL_, handlers);
    stop();
    stop();
    await vi.waitFor(() => expect(log).toEqual(["done"]));
  });

  test("in the desktop build a page-relative URL still uses the browser", async () => {
    const bridge = installFakeBridge();
    const browserFetch = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(streamOf([])));
    const { log, handlers } = recorder();
    await hostEventStream("/harness/events", handlers);
    await vi.waitFor(() => expect(log).toEqual(["done"]));
    expect(browserFetch.mock.calls[0]![0]).toBe("/harness/events");
    expect(bridge.calls).toHaveLength(0);
  });
});
