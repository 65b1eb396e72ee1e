import { invoke, listen, type UnlistenFn } from "./bridge";
import { rewriteDevComputerUrl, usesNativeTransport } from "./transport";

/** Payload of the "host-sse-chunk" event. */
export interface HostSseChunk {
  streamId: string;
  chunk: string;
  done: boolean;
  error: string | null;
}

export interface HostEventStreamHandlers {
  onChunk: (text: string) => void;
  onError?: (message: string) => void;
  onDone?: () => void;
}

export type StopFn = () => void;

const errorText = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

/**
 * Reads a server-sent-event stream as raw body text, piece by piece (the caller parses the
 * framing). In the desktop build absolute http(s) URLs are streamed by the desktop program.
 */
export function hostEventStream(url: string, handlers: HostEventStreamHandlers): Promise<StopFn> {
  return usesNativeTransport(url) ? nativeEventStream(url, handlers) : Promise.resolve(browserEventStream(url, handlers));
}

async function nativeEventStream(url: string, handlers: HostEventStreamHandlers): Promise<StopFn> {
  const refused = (reason: unknown): StopFn => {
    handlers.onError?.(errorText(reason));
    handlers.onDone?.();
    return () => {};
  };
  let streamId = "";
  let ended = false;
  let unlisten: UnlistenFn;
  // The listener must be in place before the stream starts: the first chunks can arrive before
  // the start command's reply.
  try {
    unlisten = await listen<HostSseChunk>("host-sse-chunk", ({ payload }) => {
      if (ended || !payload || payload.streamId !== streamId) return;
      if (payload.error) handlers.onError?.(payload.error);
      if (payload.chunk) handlers.onChunk(payload.chunk);
      if (payload.done) {
        ended = true;
        unlisten();
        handlers.onDone?.();
      }
    });
  } catch (reason) {
    return refused(reason);
  }
  streamId = crypto.randomUUID();
  try {
    await invoke("host_http_sse_start", { url, streamId });
  } catch (reason) {
    ended = true;
    unlisten();
    return refused(reason);
  }
  let stopped = false;
  return () => {
    ended = true;
    unlisten();
    if (stopped) return;
    stopped = true;
    invoke("host_http_sse_stop", { streamId }).catch(() => {});
  };
}

function browserEventStream(url: string, handlers: HostEventStreamHandlers): StopFn {
  const controller = new AbortController();
  let finished = false;
  const done = () => {
    if (finished) return;
    finished = true;
    handlers.onDone?.();
  };
  void (async () => {
    try {
      const response = await fetch(rewriteDevComputerUrl(url), { signal: controller.signal });
      if (!response.ok || !response.body) {
        handlers.onError?.(`SSE unavailable (${response.status})`);
        response.body?.cancel().catch(() => {});
        return;
      }
      const reader = response.body.getReader();
      const decoder = new TextDecoder("utf-8");
      for (;;) {
        const { value, done: end } = await reader.read();
        if (end) break;
        const text = decoder.decode(value, { stream: true });
        if (text) handlers.onChunk(text);
      }
      const rest = decoder.decode();
      if (rest) handlers.onChunk(rest);
    } catch (reason) {
      if (!controller.signal.aborted) handlers.onError?.(errorText(reason));
    } finally {
      done();
    }
  })();
  return () => controller.abort();
}
