import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, expect, test, vi } from "vitest";
import * as client from "./client";
import { AI_SESSION_DRAINED_PERCENT_KEY, AI_SESSION_STARTED_AT_KEY } from "../shell/sidebar/usage";
import { liveDurationMs, useUsageMeter, USAGE_TICK_MS } from "./useUsageMeter";

const KEY = "f".repeat(64);
const summary = (durationMs?: number) => ({ session: { durationMs } }) as unknown as client.UsageSummary;

afterEach(() => {
  vi.useRealTimers();
  sessionStorage.clear();
});

function wrapper({ children }: { children: ReactNode }) {
  return <QueryClientProvider client={new QueryClient()}>{children}</QueryClientProvider>;
}

test("the session is asked for with its stored start and drain, and again on each 30 s tick with the new drain", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  sessionStorage.setItem(AI_SESSION_STARTED_AT_KEY, "1700000000000");
  sessionStorage.setItem(AI_SESSION_DRAINED_PERCENT_KEY, "12.5");
  const fetch = vi.spyOn(client, "fetchUsageSummary").mockResolvedValue(summary(4_000));
  const { result } = renderHook(() => useUsageMeter("https://dir.example.test/directory", "dir.example.test", KEY, true), { wrapper });
  await waitFor(() => expect(result.current.data).toBeDefined());
  expect(fetch).toHaveBeenCalledTimes(1);
  const [ctx, query] = fetch.mock.calls[0]!;
  expect([ctx.directoryHttpUrl, ctx.communityHost, ctx.pubkey]).toEqual(["https://dir.example.test/directory", "dir.example.test", KEY]);
  expect(query).toEqual({ sessionStartedAt: 1_700_000_000_000, sessionDrainedPercent: 12.5 });
  expect(result.current.liveDurationMs).toBe(4_000);

  sessionStorage.setItem(AI_SESSION_DRAINED_PERCENT_KEY, "40");
  await act(async () => {
    await vi.advanceTimersByTimeAsync(USAGE_TICK_MS);
  });
  await waitFor(() => expect(fetch).toHaveBeenCalledTimes(2));
  expect(fetch.mock.calls[1]![1]).toEqual({ sessionStartedAt: 1_700_000_000_000, sessionDrainedPercent: 40 });
});

test("nothing is asked while off or without a key; a missing start is stored as now", () => {
  const fetch = vi.spyOn(client, "fetchUsageSummary");
  const { result } = renderHook(() => useUsageMeter("https://d/directory", "d", "", true), { wrapper });
  renderHook(() => useUsageMeter("https://d/directory", "d", KEY, false), { wrapper });
  expect(fetch).not.toHaveBeenCalled();
  expect(Number(sessionStorage.getItem(AI_SESSION_STARTED_AT_KEY))).toBe(result.current.sessionStartedAt);
});

test.each([
  ["the summary's length", summary(9), 100, 9],
  ["time since the start", undefined, 100, 400],
  ["never below 0", summary(), 900, 0],
  ["nothing without a start", undefined, undefined, undefined],
])("liveDurationMs: %s", (_name, data, start, expected) => {
  expect(liveDurationMs(data, start, 500)).toBe(expected);
});
