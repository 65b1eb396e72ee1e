import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, expect, test, vi } from "vitest";
import { installFakeDirectory } from "../../../test/fake-directory";
import { usePoolSession } from "./usePoolSession";

const KEY = "c".repeat(64);
const SESSION = { harnessUrl: "https://d.test/s/a/harness?session_token=t", desktopUrl: "https://d.test/s/a/desktop/vnc.html?session_token=t" };

afterEach(() => vi.useRealTimers());

function hook(enabled: boolean, pubkey: string | null = KEY) {
  const client = new QueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  return renderHook(() => usePoolSession("https://acme.test/directory", pubkey, "acme.test", "zezi-voz", enabled, { accountScoped: true }), { wrapper });
}

test("a queued account is asked again 5 s later and then gets its desk", async () => {
  vi.useFakeTimers();
  const directory = installFakeDirectory();
  let answers = 0;
  directory.route("POST /computer/session", () => (++answers === 1 ? { status: 429, body: { accountCap: { activeDesks: 2, softCap: 2, queuePosition: 1 } } } : { body: SESSION }));
  const { result } = hook(true);
  await act(() => vi.advanceTimersByTimeAsync(100));
  expect(result.current.failureReason?.message).toBe("Desk limit reached (2/2) — queue position 1");
  expect(result.current.data).toBeUndefined();
  await act(() => vi.advanceTimersByTimeAsync(4_800));
  expect(directory.requests).toHaveLength(1);
  await act(() => vi.advanceTimersByTimeAsync(200));
  expect(result.current.data).toEqual(SESSION);
  expect(directory.requests.map((r) => [r.path, r.body])).toEqual([
    ["/directory/computer/session", { botId: "zezi-voz", botInstanceId: "zezi-voz", shared: false }],
    ["/directory/computer/session", { botId: "zezi-voz", botInstanceId: "zezi-voz", shared: false }],
  ]);
});

test("nothing is asked while disabled or without a member key", async () => {
  const directory = installFakeDirectory();
  hook(false);
  hook(true, null);
  await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  expect(directory.requests).toEqual([]);
});
