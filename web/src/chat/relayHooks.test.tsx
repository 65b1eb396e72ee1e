import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { StrictMode } from "react";
import { act, renderHook } from "@testing-library/react";
import { fakeServices } from "../../test/relay-model-fixture";
import { LOCAL_AGENT_PUBKEY } from "./agentIdentity";
import { getSettings, updateSettings } from "../platform/settings";
import { AGENT_WORKING_TIMEOUT_MS, useAgentWorkingState, type AgentWorkingInput } from "./useAgentWorkingState";
import { PRESENCE_REPUBLISH_MS, usePresencePublisher } from "./usePresencePublisher";
import { useCommunityRelay } from "./useCommunityRelay";

const SELF = "a".repeat(64);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "Date"] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("usePresencePublisher", () => {
  function setPresence(presence: string): void {
    act(() => {
      updateSettings({ profile: { ...getSettings().profile, presence } });
    });
  }

  test("connected: publishes at once and every minute; 'busy' goes out as 'away'; 'offline' once; failures ignored", () => {
    const publishPresence = vi.fn(() => Promise.reject(new Error("event rejected")));
    const { rerender } = renderHook((state: string) => usePresencePublisher({ connectionState: state, publishPresence }), {
      initialProps: "connecting",
    });
    vi.advanceTimersByTime(PRESENCE_REPUBLISH_MS * 2);
    expect(publishPresence).not.toHaveBeenCalled();

    rerender("connected");
    expect(publishPresence.mock.calls).toEqual([["online"]]);
    vi.advanceTimersByTime(PRESENCE_REPUBLISH_MS * 2);
    expect(publishPresence).toHaveBeenCalledTimes(3);

    setPresence("busy");
    expect(publishPresence).toHaveBeenLastCalledWith("away");
    publishPresence.mockClear();
    setPresence("offline");
    vi.advanceTimersByTime(PRESENCE_REPUBLISH_MS * 3);
    expect(publishPresence.mock.calls).toEqual([["offline"]]);

    rerender("disconnected");
    setPresence("online");
    vi.advanceTimersByTime(PRESENCE_REPUBLISH_MS * 2);
    expect(publishPresence).toHaveBeenCalledTimes(1);
  });
});

describe("useAgentWorkingState", () => {
  const base: AgentWorkingInput = { enabled: true, relayChannelId: "c1", selfPubkey: SELF, messages: [] };

  test.each([
    ["the agent's message stamped 10 s", 10_300, false, { pubkey: LOCAL_AGENT_PUBKEY, createdAt: 10 }],
    // The relay's whole second: a reply 150 ms after the start still reads 10 s.
    ["the agent's message stamped 10 s", 10_850, false, { pubkey: LOCAL_AGENT_PUBKEY, createdAt: 10 }],
    ["the agent's message stamped 9 s", 10_300, true, { pubkey: LOCAL_AGENT_PUBKEY, createdAt: 9 }],
    ["the agent's key in capitals", 10_300, false, { pubkey: LOCAL_AGENT_PUBKEY.toUpperCase(), createdAt: 11 }],
    ["the member's own message", 10_300, true, { pubkey: SELF, createdAt: 11 }],
    ["another member's message", 10_300, true, { pubkey: "e".repeat(64), createdAt: 11 }],
    ["the agent in another channel", 10_300, true, { pubkey: LOCAL_AGENT_PUBKEY, createdAt: 11, channelId: "c2" }],
  ])("%s, started at %i ms: still working %s", (_name, startedAt, working, reply) => {
    vi.setSystemTime(startedAt);
    const { result, rerender } = renderHook((input: AgentWorkingInput) => useAgentWorkingState(input), { initialProps: base });
    act(() => result.current.startWorking());
    expect(result.current.botWorking).toBe(true);
    rerender({ ...base, messages: [{ channelId: "c1", ...reply }] });
    expect(result.current.botWorking).toBe(working);
  });

  test("clears after 90 s, on a send error, and never waits on a disabled hook's messages", () => {
    const { result, rerender, unmount } = renderHook((input: AgentWorkingInput) => useAgentWorkingState(input), { initialProps: base });
    act(() => result.current.startWorking());
    act(() => {
      vi.advanceTimersByTime(AGENT_WORKING_TIMEOUT_MS - 1);
    });
    expect(result.current.botWorking).toBe(true);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(result.current.botWorking).toBe(false);

    act(() => result.current.startWorking());
    act(() => result.current.onSendError());
    expect(result.current.botWorking).toBe(false);
    act(() => {
      vi.advanceTimersByTime(AGENT_WORKING_TIMEOUT_MS);
    });

    rerender({ ...base, enabled: false });
    act(() => result.current.startWorking());
    rerender({ ...base, enabled: false, messages: [{ channelId: "c1", pubkey: LOCAL_AGENT_PUBKEY, createdAt: Date.now() / 1000 }] });
    expect(result.current.botWorking).toBe(true);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("useCommunityRelay", () => {
  test("strict-mode remount leaves one live client; a tenant change replaces it; unmount disconnects", async () => {
    const services = fakeServices();
    let renders = 0;
    const { result, rerender, unmount } = renderHook((url: string) => {
      renders += 1;
      return useCommunityRelay(url, services.deps);
    }, {
      initialProps: "http://127.0.0.1:4301",
      wrapper: StrictMode,
    });
    await act(async () => {
      services.identity.resolve({ publicKey: SELF, created: true });
      await Promise.resolve();
      vi.advanceTimersByTime(100);
    });
    const live = () => services.clients.filter((c) => !c.disconnected);
    expect(live()).toHaveLength(1);
    expect(result.current).toMatchObject({ publicKey: SELF, identityCreated: true, boundTenantUrl: "http://127.0.0.1:4301" });
    // The view hears of the whole listing at the next frame, in one render (twice in strict mode).
    const before = renders;
    act(() => live()[0]!.connected([{ id: "c1", name: "general" }, { id: "c2", name: "random" }]));
    act(() => {
      vi.advanceTimersByTime(100);
    });
    expect(result.current.channels.map((c) => c.id)).toEqual(["c1", "c2"]);
    expect(renders - before).toBe(2);

    rerender("http://127.0.0.1:4302");
    act(() => {
      vi.advanceTimersByTime(100);
    });
    expect(live().map((c) => c.tenantUrl)).toEqual(["http://127.0.0.1:4302"]);
    expect(result.current.channels).toEqual([]);
    unmount();
    expect(live()).toHaveLength(0);
  });
});
