import { renderHook } from "@testing-library/react";
import { type MockInstance, afterEach, beforeEach, expect, test, vi } from "vitest";
import * as client from "./client";
import { type UnreadBadgeInput, useUnreadBadgeSync } from "./unreadBadge";

const KEY = "b".repeat(64);
const base: UnreadBadgeInput = { directoryHttpUrl: " https://dir.example.com ", communityHost: "relay.example.com ", pubkey: KEY, count: 1 };

let post: MockInstance<typeof client.postUnreadBadge>;

beforeEach(() => {
  vi.useFakeTimers();
  post = vi.spyOn(client, "postUnreadBadge").mockResolvedValue(undefined);
});
afterEach(() => vi.useRealTimers());

test("only the count settled for 250 ms is sent, with trimmed values", () => {
  const { rerender } = renderHook((input: UnreadBadgeInput) => useUnreadBadgeSync(input), { initialProps: base });
  vi.advanceTimersByTime(200);
  rerender({ ...base, count: 2 });
  vi.advanceTimersByTime(200);
  rerender({ ...base, count: 5 });
  vi.advanceTimersByTime(249);
  expect(post).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1);
  expect(post).toHaveBeenCalledTimes(1);
  expect(post).toHaveBeenCalledWith({ directoryHttpUrl: "https://dir.example.com", communityHost: "relay.example.com", pubkey: KEY }, 5);
});

test.each([
  [{ count: -1 }],
  [{ count: 1.5 }],
  [{ count: Number.NaN }],
  [{ pubkey: "  " }],
  [{ communityHost: "" }],
  [{ directoryHttpUrl: null }],
])("nothing is sent for %j", (change) => {
  renderHook(() => useUnreadBadgeSync({ ...base, ...change }));
  vi.advanceTimersByTime(1_000);
  expect(post).not.toHaveBeenCalled();
});

test("a failed report is swallowed and the next count is still sent", async () => {
  post.mockRejectedValueOnce(new Error("offline"));
  const { rerender } = renderHook((input: UnreadBadgeInput) => useUnreadBadgeSync(input), { initialProps: base });
  await vi.advanceTimersByTimeAsync(250);
  rerender({ ...base, count: 0 });
  await vi.advanceTimersByTimeAsync(250);
  expect(post.mock.calls.map((call) => call[1])).toEqual([1, 0]);
});
