import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { HostEventStreamHandlers } from "../platform/hostEventStream";
import { ReconnectingStream, type OpenStream } from "./reconnectingStream";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

interface Opened {
  handlers: HostEventStreamHandlers;
  stop: ReturnType<typeof vi.fn>;
  resolve: () => void;
}

function opener() {
  const opened: Opened[] = [];
  const open: OpenStream = (_url, handlers) =>
    new Promise((resolve) => {
      const stop = vi.fn();
      opened.push({ handlers, stop, resolve: () => resolve(stop) });
    });
  return { opened, open };
}

test("one reconnect after 3 s however many callbacks report the failure; older generations are dropped", async () => {
  const { opened, open } = opener();
  const chunks: string[] = [];
  const connected: boolean[] = [];
  let readers = 0;
  const stream = new ReconnectingStream({
    url: "u",
    open,
    connectedOn: "start",
    onConnected: (flag) => connected.push(flag),
    reader: () => {
      const generation = ++readers;
      return (chunk) => chunks.push(`${generation}:${chunk}`);
    },
  });
  stream.start();
  opened[0]?.resolve();
  await vi.advanceTimersByTimeAsync(0);
  expect(connected).toEqual([true]);

  opened[0]?.handlers.onError?.("reset");
  opened[0]?.handlers.onDone?.();
  opened[0]?.handlers.onDone?.();
  await vi.advanceTimersByTimeAsync(2_999);
  expect(opened).toHaveLength(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(opened).toHaveLength(2);
  expect(opened[0]?.stop).toHaveBeenCalledTimes(1);
  expect(connected).toEqual([true, false]);

  // The old generation is silent; the new one reads with a fresh reader.
  opened[0]?.handlers.onChunk("late");
  opened[0]?.handlers.onDone?.();
  opened[1]?.handlers.onChunk("fresh");
  expect(chunks).toEqual(["2:fresh"]);
  await vi.advanceTimersByTimeAsync(5_000);
  expect(opened).toHaveLength(2);

  stream.close();
  expect(connected.at(-1)).toBe(false);
  // A stop handle that arrives after the close is called at once.
  opened[1]?.resolve();
  await vi.advanceTimersByTimeAsync(0);
  expect(opened[1]?.stop).toHaveBeenCalledTimes(1);
  opened[1]?.handlers.onError?.("gone");
  await vi.advanceTimersByTimeAsync(10_000);
  expect(opened).toHaveLength(2);
});

test("a refused start is not taken for a connection, and 'chunk' streams connect on their first chunk", async () => {
  const { opened, open } = opener();
  const connected: boolean[] = [];
  const stream = new ReconnectingStream({ url: "u", open, connectedOn: "start", onConnected: (f) => connected.push(f), reader: () => () => {} });
  stream.start();
  opened[0]?.handlers.onError?.("path not allowed");
  opened[0]?.handlers.onDone?.();
  opened[0]?.resolve();
  await vi.advanceTimersByTimeAsync(0);
  expect(connected).toEqual([]);
  stream.close();

  const second = opener();
  const flags: boolean[] = [];
  const byChunk = new ReconnectingStream({ url: "u", open: second.open, connectedOn: "chunk", onConnected: (f) => flags.push(f), reader: () => () => {} });
  byChunk.start();
  second.opened[0]?.resolve();
  await vi.advanceTimersByTimeAsync(0);
  expect(flags).toEqual([]);
  second.opened[0]?.handlers.onChunk("data: 1\n\n");
  second.opened[0]?.handlers.onChunk("data: 2\n\n");
  expect(flags).toEqual([true]);
  byChunk.close();
});
