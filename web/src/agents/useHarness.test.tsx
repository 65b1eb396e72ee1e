import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeAgentServices, type FakeAgentServices } from "../../test/fake-agent-services";
import { useHarness, type HarnessOptions } from "./useHarness";

const BASE = "http://127.0.0.1:8799";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

// Requests pass through a few promise hops of the fake bridge.
const settle = async () => {
  for (let i = 0; i < 20; i++) await act(() => vi.advanceTimersByTimeAsync(5));
};
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function harness(services: FakeAgentServices, health: unknown, options: HarnessOptions = {}) {
  services.route(`GET ${BASE}/api/health`, typeof health === "number" ? { status: health } : { status: 200, body: health });
  services.route(`GET ${BASE}/api/local-computer`, { status: 200, body: { connected: true, state: "ready" } });
  services.route(`GET ${BASE}/api/bots`, { status: 200, body: { bots: [{ id: "ostra", name: "Ostra", threadId: "t1", messages: [] }] } });
  services.route(`POST ${BASE}/api/bots/ostra/computer/screenshot`, { status: 200, body: { png: "AAA" } });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  return renderHook(({ url, enabled }: { url: string; enabled: boolean }) => useHarness(url, enabled, options), {
    wrapper,
    initialProps: { url: BASE, enabled: true },
  });
}

describe("useHarness", () => {
  test("a harness that refuses the page is asked no more", async () => {
    const services = installFakeAgentServices();
    const hook = harness(services, 401);
    await settle();
    expect(hook.result.current.health?.unauthorized).toBe(true);
    await wait(20_000);
    expect(services.requestsTo(`GET ${BASE}/api/health`)).toHaveLength(1);
    expect(services.streams).toHaveLength(0);
    hook.unmount();
  });

  test("a stub desk gets no screenshot requests", async () => {
    const services = installFakeAgentServices();
    const stub = harness(services, { app: "zarnobot", sidecar: "platform-harness-sidecar" });
    await settle();
    await wait(20_000);
    expect(stub.result.current.computerState).toBe("ready");
    expect(services.requestsTo("POST")).toHaveLength(0);
    stub.unmount();
  });

  test("a real desk's picture is asked for and shown", async () => {
    const real = installFakeAgentServices();
    const hook = harness(real, { app: "zarnobot" });
    await settle();
    expect(hook.result.current.activeBot?.id).toBe("ostra");
    expect(hook.result.current.screenshotSrc).toBe("data:image/png;base64,AAA");
    hook.unmount();
  });

  test("the stream: connected on its first chunk, merged into the bots, one reconnect 3 s after it ends, stopped when disabled", async () => {
    const services = installFakeAgentServices();
    const hook = harness(services, { app: "zarnobot" });
    await settle();
    expect(services.streams.map((s) => s.url)).toEqual([`${BASE}/api/events`]);
    const first = services.streams[0]!;
    expect(hook.result.current.sseConnected).toBe(false);
    await act(async () => {
      first.push('data: {"kind":"message","threadId":"t1","message":{"id":"m1"}}\n');
      first.push('\ndata: {"kind":"computer","state":"waking"}\n\n');
    });
    expect(hook.result.current.sseConnected).toBe(true);
    expect(hook.result.current.activeBot?.messages).toEqual([{ id: "m1" }]);
    expect(hook.result.current.computerState).toBe("working");

    await act(async () => first.end("reset by peer"));
    expect(hook.result.current.sseConnected).toBe(false);
    await wait(2_999);
    expect(services.streams).toHaveLength(1);
    await wait(1);
    expect(services.streams).toHaveLength(2);
    expect(first.stopped).toBe(true);

    hook.rerender({ url: BASE, enabled: false });
    await settle();
    expect(services.streams[1]?.stopped).toBe(true);
    expect(hook.result.current.sseConnected).toBe(false);
    hook.unmount();
  });

  test("turns are refused with a reason until a bot is there, then sent with the member's key", async () => {
    const services = installFakeAgentServices();
    const hook = harness(services, 500, { memberPubkey: "ABC" });
    await settle();
    await act(async () => {
      await expect(hook.result.current.sendTurn("hi")).rejects.toThrow("Computer could not be reached — check your connection and retry.");
    });
    expect(hook.result.current.sendError).toBe("Computer could not be reached — check your connection and retry.");
    hook.unmount();

    const ok = installFakeAgentServices();
    const empty = harness(ok, { app: "zarnobot" }, { memberPubkey: "ABC" });
    ok.route(`GET ${BASE}/api/bots`, { status: 200, body: { bots: [] } });
    await settle();
    await act(async () => {
      await expect(empty.result.current.sendTurn("hi")).rejects.toThrow("No Ostra bot available — Computer returned an empty bot list.");
    });
    ok.route(`GET ${BASE}/api/bots`, { status: 200, body: { bots: [{ id: "ostra", name: "Ostra" }] } });
    ok.route(`POST ${BASE}/api/bots/ostra/messages`, { status: 200, body: {} });
    await wait(15_000);
    await act(() => empty.result.current.sendTurn("hello", "admin"));
    expect(ok.requestsTo(`POST ${BASE}/api/bots/ostra/messages`)[0]?.json).toEqual({ text: "hello", role: "admin", memberPubkey: "abc" });
    expect(empty.result.current.sendError).toBeNull();
    empty.unmount();
  });
});
