import { afterEach, describe, expect, it, vi } from "vitest";
import { conversationRelayState } from "../../test/conversation-fixture";
import { LOCAL_AGENT_PUBKEY } from "./agentIdentity";
import { createLocalChannel } from "./localChannels";
import { forgetDirectAgentPubkeys } from "./agentDm";
import {
  ChatSendError,
  RELAY_DISCONNECTED_MESSAGE,
  assertConversationSelected,
  sendChannelMessage,
  toggleChannelReaction,
  type ConversationRelayActions,
  type SendContext,
} from "./conversationSend";
import type { ConversationRelayState } from "./conversations";
import type { RelayChannel, RelayReaction } from "./events";
import { readSeedRelayChannelMap, seedRelayChannel } from "./seedRelayChannels";

const OWN = "a".repeat(64);
const BOB = "b".repeat(64);
const AGENT = LOCAL_AGENT_PUBKEY.toLowerCase();

afterEach(() => forgetDirectAgentPubkeys());

type FakeRelay = ConversationRelayState & ConversationRelayActions;

function fakeRelay(over: Partial<FakeRelay> = {}): FakeRelay {
  const relay: FakeRelay = {
    ...conversationRelayState(OWN),
    setActiveChannelId: vi.fn(),
    sendMessageToChannel: vi.fn(async () => undefined),
    sendReaction: vi.fn(async () => undefined),
    deleteReaction: vi.fn(async () => {}),
    createChannel: vi.fn(async (name: string) => `c-${name}`),
    joinChannelMember: vi.fn(async () => {}),
    ensureMemberDm: vi.fn(async (peer: string) => `dm-${peer.slice(0, 4)}`),
    openDm: vi.fn(async () => "c-agent-dm"),
    ...over,
  };
  return relay;
}

function contextOf(relay: FakeRelay): SendContext {
  return {
    relay,
    scope: () => ({ relay, entries: [], seedMap: readSeedRelayChannelMap(), tenantUrl: "ws://127.0.0.1:3000" }),
  };
}

const sentTo = (relay: FakeRelay) => vi.mocked(relay.sendMessageToChannel).mock.calls;

describe("sending to a conversation", () => {
  it("a default stream without a channel gets an open one once; the next send goes straight to it", async () => {
    const relay = fakeRelay();
    const ctx = contextOf(relay);
    await sendChannelMessage(ctx, "seed-general", "  hello  ");
    await sendChannelMessage(ctx, "seed-general", "again");
    expect(relay.createChannel).toHaveBeenCalledTimes(1);
    expect(relay.createChannel).toHaveBeenCalledWith("general", undefined, "open");
    expect(relay.joinChannelMember).not.toHaveBeenCalled();
    expect(seedRelayChannel("seed-general")).toBe("c-general");
    expect(sentTo(relay)).toEqual([
      ["c-general", "hello", []],
      ["c-general", "again", []],
    ]);
    expect(relay.setActiveChannelId).toHaveBeenCalledWith("c-general");
  });

  it("a default stream whose channel exists by name is mapped to it; a private channel made offline stays private", async () => {
    const channels: RelayChannel[] = [{ id: "c-1", name: "General", visibility: "open" }];
    const relay = fakeRelay({ channels });
    await sendChannelMessage(contextOf(relay), "seed-general", "hi");
    expect(relay.createChannel).not.toHaveBeenCalled();
    expect(sentTo(relay)[0]?.[0]).toBe("c-1");

    const local = createLocalChannel("Launch  Week", "private");
    await sendChannelMessage(contextOf(relay), local.id, "first");
    expect(relay.createChannel).toHaveBeenCalledWith("launch-week", "Private channel", "private");
  });

  it("the built-in agent's conversation is mentioned once, even when the agent is also a member", async () => {
    const channels: RelayChannel[] = [{ id: "c-ostra", name: "ostra", visibility: "private", channelType: "dm" }];
    const relay = fakeRelay({ channels, channelMembers: new Map([["c-ostra", new Set([OWN, AGENT])]]) });
    await sendChannelMessage(contextOf(relay), "zezi-voz", "help me");
    expect(sentTo(relay)).toEqual([["c-ostra", "help me", [["p", AGENT]]]]);
    expect(readSeedRelayChannelMap()).toMatchObject({ "zezi-voz": "c-ostra" });

    // Once known, the agent is mentioned in any channel it belongs to.
    const team = fakeRelay({ channels, channelMembers: new Map([["c-team", new Set([OWN, AGENT.toUpperCase()])]]) });
    await sendChannelMessage(contextOf(team), "c-team", "ping", [], [["p", AGENT, "relay"]]);
    expect(sentTo(team)).toEqual([["c-team", "ping", [["p", AGENT, "relay"]]]]);
  });

  it("a teammate gets a direct channel, stored for the entry; attachments and extra tags travel", async () => {
    const relay = fakeRelay();
    const attachment = { url: "https://m.example/x.png", type: "image/png", filename: "x.png", size: 3, sha256: "ab" };
    await sendChannelMessage(contextOf(relay), `tenant-member-${BOB}`, "", [attachment], [["e", "m1"]]);
    expect(relay.ensureMemberDm).toHaveBeenCalledWith(BOB);
    expect(seedRelayChannel(`tenant-member-${BOB}`)).toBe("dm-bbbb");
    const [[channel, content, tags]] = sentTo(relay) as [[string, string, string[][]]];
    expect(channel).toBe("dm-bbbb");
    expect(content).toContain("x.png");
    expect(tags.at(-1)).toEqual(["e", "m1"]);
  });

  it("fails clearly and sends nothing: disconnected, a bad teammate id; blank text sends nothing at all", async () => {
    const offline = fakeRelay({ connectionState: "disconnected" });
    await expect(sendChannelMessage(contextOf(offline), "c-1", "hi")).rejects.toEqual(new ChatSendError(RELAY_DISCONNECTED_MESSAGE));
    const relay = fakeRelay();
    await expect(sendChannelMessage(contextOf(relay), "tenant-member-", "hi")).rejects.toThrow("Invalid teammate id");
    await expect(sendChannelMessage(contextOf(relay), "c-1", "   ")).resolves.toBeUndefined();
    expect(sentTo(relay)).toEqual([]);
    expect(sentTo(offline)).toEqual([]);
    expect(() => assertConversationSelected("  ")).toThrow(new ChatSendError("No conversation selected"));
  });
});

describe("reactions", () => {
  it("adds the member's reaction, or withdraws the one already there", async () => {
    const own: RelayReaction = { id: "r1", channelId: "c-1", pubkey: OWN, content: "👍", createdAt: 1, targetEventId: "m1" };
    const relay = fakeRelay({ reactionsByChannel: new Map([["c-1", [own]]]) });
    await toggleChannelReaction(contextOf(relay), "c-1", { id: "m1", pubkey: BOB }, "👍");
    expect(relay.deleteReaction).toHaveBeenCalledWith("c-1", "r1");
    await toggleChannelReaction(contextOf(relay), "c-1", { id: "m2", pubkey: BOB });
    expect(relay.sendReaction).toHaveBeenCalledWith("c-1", "m2", BOB, "+");
    await expect(toggleChannelReaction(contextOf(fakeRelay({ connectionState: "error" })), "c-1", { id: "m1" })).rejects.toThrow(
      RELAY_DISCONNECTED_MESSAGE,
    );
  });
});
