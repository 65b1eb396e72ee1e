import { describe, expect, test, vi } from "vitest";
import { seedRelayChannel } from "../chat/seedRelayChannels";
import { TargetBinding } from "../platform/targetBinding";
import { openBotEntry, openConversation, openThread, resolveConversationTarget, type OpenConversationDeps } from "./conversationActions";

const BOB = "b".repeat(64);
const TEAMMATE = "tenant-member-" + BOB;

function deps(change: Partial<OpenConversationDeps> = {}): OpenConversationDeps {
  return {
    connected: true,
    resolveRelayChannelId: (id) => ({ "seed-general": "general", [TEAMMATE]: "stale-dm" })[id],
    ensureAgentDmChannel: vi.fn(() => Promise.resolve("agent-dm")),
    ensureMemberDm: vi.fn((key: string) => Promise.resolve(`dm-${key.slice(0, 4)}`)),
    navigate: vi.fn(),
    setActiveChannelId: vi.fn(),
    setConversationError: vi.fn(),
    opens: new TargetBinding(),
    ...change,
  };
}

describe("resolveConversationTarget", () => {
  test.each<[string, Partial<OpenConversationDeps>, string]>([
    ["zezi-voz", {}, "agent-dm"],
    ["zezi-voz", { connected: false }, "zezi-voz"],
    ["seed-general", {}, "general"],
    ["general", {}, "general"],
    // A teammate is always asked for afresh while connected: the map may name an old channel.
    [TEAMMATE, {}, "dm-bbbb"],
    [TEAMMATE, { connected: false }, "stale-dm"],
    ["tenant-member-", { connected: false }, "tenant-member-"],
  ])("%s (%o) gives %s", async (id, change, expected) => {
    expect(await resolveConversationTarget(id, deps(change))).toBe(expected);
  });

  test("what it finds for a placeholder is kept in the seed map", async () => {
    await resolveConversationTarget(TEAMMATE, deps());
    await resolveConversationTarget("seed-bot-platform", deps());
    expect([seedRelayChannel(TEAMMATE), seedRelayChannel("seed-bot-platform")]).toEqual(["dm-bbbb", "agent-dm"]);
  });

  test("a teammate id without a key fails", async () => {
    await expect(resolveConversationTarget("tenant-member-", deps())).rejects.toThrow("Invalid teammate id");
  });
});

describe("openConversation", () => {
  test("another conversation: resolved, made active, navigated to", async () => {
    const d = deps();
    await openConversation(TEAMMATE, d);
    expect(d.setConversationError).toHaveBeenCalledWith(null);
    expect(d.setActiveChannelId).toHaveBeenCalledWith("dm-bbbb");
    expect(d.navigate).toHaveBeenCalledWith("channel", { channelId: "dm-bbbb" });
  });

  test("a failure shows its text, or the fallback, and leaves the route", async () => {
    const d = deps({ ensureMemberDm: () => Promise.reject(new Error("")) });
    await openConversation(TEAMMATE, d);
    expect(d.setConversationError).toHaveBeenCalledWith("Could not open direct message");
    expect(d.navigate).not.toHaveBeenCalled();
  });

  test("the built-in agent: its route at once, then its channel; a failure names the agent", async () => {
    const d = deps({ ensureAgentDmChannel: () => Promise.reject(new Error("")) });
    await openConversation("zezi-voz", d);
    expect(d.navigate).toHaveBeenCalledWith("channel", { channelId: "zezi-voz" });
    expect(d.setConversationError).toHaveBeenLastCalledWith("Could not open Ostra");
  });

  test("disconnected: the route of the id itself, no channel made active", async () => {
    const d = deps({ connected: false });
    await openConversation("general", d);
    expect(d.navigate).toHaveBeenCalledWith("channel", { channelId: "general" });
    expect(d.setActiveChannelId).not.toHaveBeenCalled();
  });
});

/** A promise settled from outside, for results that come late. */
function later<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("two opens in flight", () => {
  // Records route and active channel as the shell would end up with them.
  function recorded(change: Partial<OpenConversationDeps>) {
    const end = { route: "", active: "", error: null as string | null };
    const d = deps({
      navigate: (_view, params) => (end.route = params?.channelId ?? ""),
      setActiveChannelId: (id) => (end.active = id),
      setConversationError: (text) => (end.error = text),
      ...change,
    });
    return { d, end };
  }

  test("the built-in agent's channel comes after another conversation began: both end on the other", async () => {
    const agent = later<string>();
    const { d, end } = recorded({ ensureAgentDmChannel: () => agent.promise });
    const first = openConversation("zezi-voz", d);
    await openConversation("seed-general", d);
    agent.resolve("agent-dm");
    await first;
    expect(end).toEqual({ route: "general", active: "general", error: null });
    expect(seedRelayChannel("zezi-voz")).toBe("agent-dm");
  });

  test("an overtaken agent open that fails puts no banner over the other conversation", async () => {
    const agent = later<string>();
    const { d, end } = recorded({ ensureAgentDmChannel: () => agent.promise });
    const first = openConversation("zezi-voz", d);
    await openConversation("seed-general", d);
    agent.reject(new Error("relay went away"));
    await first;
    expect(end).toEqual({ route: "general", active: "general", error: null });
  });

  test("the agent opened after a slower open: its channel still becomes active", async () => {
    const slow = later<string>();
    const { d, end } = recorded({ ensureMemberDm: () => slow.promise });
    const first = openConversation(TEAMMATE, d);
    await openConversation("zezi-voz", d);
    expect(end).toEqual({ route: "zezi-voz", active: "agent-dm", error: null });
    // The slower one completes last and wins both.
    slow.resolve("dm-late");
    await first;
    expect(end).toEqual({ route: "dm-late", active: "dm-late", error: null });
  });

  test("an overtaken open that fails puts no banner over the conversation on screen; one that is not overtaken does", async () => {
    for (const open of [openConversation, (id: string, d: OpenConversationDeps) => openThread(id, "Hi", { ...d, send: () => Promise.resolve(), bumpRefresh: () => {} })]) {
      const slow = later<string>();
      const { d, end } = recorded({ ensureMemberDm: () => slow.promise });
      const first = open(TEAMMATE, d);
      await openConversation("seed-general", d);
      slow.reject(new Error("relay went away"));
      await first;
      expect(end).toEqual({ route: "general", active: "general", error: null });

      const alone = later<string>();
      const solo = recorded({ ensureMemberDm: () => alone.promise });
      const only = open(TEAMMATE, solo.d);
      alone.reject(new Error("relay went away"));
      await only;
      expect(solo.end.error).toBe("relay went away");
    }
  });

  test("two plain opens: the later completion wins route and active channel", async () => {
    const slow = later<string>();
    const { d, end } = recorded({ ensureMemberDm: () => slow.promise });
    const first = openConversation(TEAMMATE, d);
    await openConversation("seed-general", d);
    expect(end).toMatchObject({ route: "general", active: "general" });
    slow.resolve("dm-bob");
    await first;
    expect(end).toMatchObject({ route: "dm-bob", active: "dm-bob" });
  });
});

describe("openBotEntry", () => {
  test.each([
    ["ostra", "conversation zezi-voz"],
    ["seed-bot-platform", "conversation zezi-voz"],
    ["scout", "bot scout"],
    ["local-bot-1", "conversation local-bot-1"],
  ])("%s opens %s", (id, expected) => {
    const opened: string[] = [];
    openBotEntry(id, {
      presenterBots: [{ id: "scout", name: "Scout" }],
      navigate: (view, params) => opened.push(`${view} ${params?.botId}`),
      openConversation: (entry) => opened.push(`conversation ${entry}`),
    });
    expect(opened).toEqual([expected]);
  });
});

describe("openThread", () => {
  test("the teammate's direct channel opens, then the first message goes there", async () => {
    const order: string[] = [];
    const d = {
      ...deps({ navigate: (_view, params) => order.push(`route ${params?.channelId}`) }),
      send: vi.fn((channelId: string, text: string) => {
        order.push(`send ${channelId} ${text}`);
        return Promise.resolve();
      }),
      bumpRefresh: () => order.push("bump"),
    };
    await openThread(TEAMMATE, "  Hi Bob  ", d);
    expect(order).toEqual(["route dm-bbbb", "send dm-bbbb Hi Bob", "bump"]);
    expect(d.setActiveChannelId).toHaveBeenCalledWith("dm-bbbb");
  });

  test("a failed send names its failure; an open that fails does not send", async () => {
    const send = vi.fn(() => Promise.reject(new Error("blocked: slow down")));
    const d = { ...deps(), send, bumpRefresh: vi.fn() };
    await openThread(TEAMMATE, "Hi", d);
    expect(d.setConversationError).toHaveBeenLastCalledWith("blocked: slow down");
    expect(d.bumpRefresh).not.toHaveBeenCalled();

    const failing = { ...deps({ ensureMemberDm: () => Promise.reject(new Error("")) }), send: vi.fn(), bumpRefresh: vi.fn() };
    await openThread(TEAMMATE, "Hi", failing);
    expect(failing.setConversationError).toHaveBeenLastCalledWith("Could not open direct message");
    expect(failing.send).not.toHaveBeenCalled();
    expect(failing.navigate).not.toHaveBeenCalled();
  });
});
