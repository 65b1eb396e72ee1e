import { describe, expect, it, vi } from "vitest";
import { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY } from "./agentIdentity";
import {
  AGENT_DM_DISCONNECTED_MESSAGE,
  OPEN_DM_REQUIRED_MESSAGE,
  addMembersTolerant,
  botNameAliases,
  builtinAgentPubkeyFor,
  dedupeAgentTurns,
  ensureAgentDmChannel,
  memberAddErrorMessage,
  resolveBotDmChannel,
  type AgentDmRelay,
  type BotChannel,
} from "./agentDm";
import { conversationRelayState } from "../../test/conversation-fixture";
import { builtinAgentEntry } from "./sidebarEntries";
import { getChannelMessages, isBuiltinAgentConversation, type ConversationScope } from "./conversations";
import type { RelayChannel, RelayMessage } from "./events";
import { readSeedRelayChannelMap, setSeedRelayChannel } from "./seedRelayChannels";

const OWN = "a".repeat(64);
const BOT = "b".repeat(64);

describe("a bot's direct channel", () => {
  it("aliases: slug, slugs of slug and display name, channel names; the built-in agent's four", () => {
    expect([...botNameAliases({ slug: " Scout ", displayName: "Scout Helper", channelNames: ["Leads"] })]).toEqual([
      "scout",
      "scout-helper",
      "leads",
    ]);
    expect(botNameAliases({ slug: "ostra" })).toEqual(new Set(["ostra", "platform-bot", "zezi-voz", "seed-bot-platform"]));
  });

  it("a channel named after the bot comes before a direct channel with its key, then the smaller id", () => {
    const channels: BotChannel[] = [
      { id: "z-dm", name: "dm", channelType: "dm", memberPubkeys: [OWN, BOT] },
      { id: "y-named", name: "Ostra", channelType: "group", visibility: "private", memberPubkeys: [OWN] },
      { id: "x-named", name: "zezi-voz", visibility: "private", memberPubkeys: [OWN] },
      { id: "w-group", name: "team", channelType: "group", memberPubkeys: [OWN, BOT] },
      { id: "v-private", name: "chat", channelType: "thread", visibility: "private", memberPubkeys: [OWN, BOT] },
      { id: "u-other", name: "ostra", memberPubkeys: ["c".repeat(64)] },
    ];
    expect(resolveBotDmChannel({ channels, bot: { slug: "ostra", pubkey: BOT }, selfPubkey: OWN })).toEqual({
      channelId: "x-named",
      aliasIds: ["y-named", "v-private", "z-dm"],
    });
    expect(resolveBotDmChannel({ channels: [], bot: { slug: "ostra" } })).toEqual({ channelId: undefined, aliasIds: [] });
  });

  it("only the member's own private channels count: an open one, or another's with others in it, never does, whatever its name", () => {
    const BOB_KEY = "c".repeat(64);
    const channels: BotChannel[] = [
      { id: "0-open", name: "ostra", visibility: "open", channelType: "group", memberPubkeys: [OWN, BOB_KEY, BOT] },
      { id: "1-bobs", name: "platform-bot", visibility: "private", createdBy: BOB_KEY, memberPubkeys: [OWN, BOB_KEY, BOT] },
      { id: "2-bobs-dm", name: "dm", channelType: "dm", memberPubkeys: [OWN, BOB_KEY, BOT] },
      { id: "3-unknown", name: "ostra", visibility: "private" },
    ];
    const query = { channels, bot: { slug: "ostra", pubkey: BOT }, selfPubkey: OWN };
    expect(resolveBotDmChannel(query)).toEqual({ channelId: undefined, aliasIds: [] });
    const mine: BotChannel[] = [
      { id: "9-mine", name: "ostra", visibility: "private", createdBy: OWN, memberPubkeys: [OWN, BOB_KEY] },
      { id: "8-dm", name: "DM", channelType: "dm", memberPubkeys: [OWN, BOT] },
    ];
    expect(resolveBotDmChannel({ ...query, channels: [...channels, ...mine] })).toEqual({ channelId: "9-mine", aliasIds: ["8-dm"] });
  });

  it("the agent's key follows the tenant: the tenant's on a remote relay", () => {
    expect(builtinAgentPubkeyFor("wss://acme.example.com")).toBe(TENANT_AGENT_PUBKEY);
    expect(builtinAgentPubkeyFor("ws://127.0.0.1:3000")).toBe(LOCAL_AGENT_PUBKEY);
  });

  it("local turns not yet echoed stay; echoed and empty ones go; by time, then id", () => {
    const remote = [
      { id: "r2", role: "bot", text: "hello", at: 20 },
      { id: "r1", role: "user", text: "hi", at: 10 },
    ];
    const local = [
      { id: "l1", role: "user", text: " hi ", at: 11 },
      { id: "l2", role: "user", text: "again", at: 30 },
      { id: "l3", role: "user", text: "  ", at: 40 },
    ];
    expect(dedupeAgentTurns(remote, local).map((t) => t.id)).toEqual(["r1", "r2", "l2"]);
  });
});

describe("adding members", () => {
  it.each<[string, string[], string | undefined]>([
    ["the second refused as forbidden stops there", ["FORBIDDEN: not yours", "ok"], "You do not have permission to add members to this channel."],
    ["the second already in counts, the third is still tried", ["duplicate: already a member", "ok"], undefined],
  ])("%s", async (_case, [second, third], error) => {
    const outcomes = new Map([
      ["k1", "ok"],
      ["k2", second],
      ["k3", third],
    ]);
    const join = vi.fn(async (_channel: string, key: string) => {
      const outcome = outcomes.get(key);
      if (outcome !== "ok") throw new Error(outcome);
    });
    const result = await addMembersTolerant(join, "c1", [" K1 ", "", "k2", "k3"]);
    expect(result.error).toBe(error);
    expect(result.added).toEqual(error ? ["k1"] : ["k1", "k2", "k3"]);
    expect(join).toHaveBeenCalledTimes(error ? 2 : 3);
  });

  it.each<[unknown, string]>([
    [new Error("restricted: only a group admin can add"), "Only a channel admin can add members to this channel."],
    [new Error("Permission denied"), "You do not have permission to add members to this channel."],
    ["community chat not ready", "Connect to community chat to add members."],
    [new Error("publish timeout"), "Community chat did not confirm the invite. Try again."],
    [new Error("  relay said no  "), "relay said no"],
    [new Error(""), "Could not add members to this channel."],
  ])("%j reads %j", (error, text) => {
    expect(memberAddErrorMessage(error)).toBe(text);
  });
});

describe("the built-in agent's direct channel", () => {
  const AGENT = LOCAL_AGENT_PUBKEY;
  function relay(over: Partial<AgentDmRelay> = {}): AgentDmRelay & { joins: string[][] } {
    const joins: string[][] = [];
    return {
      connectionState: "connected",
      publicKey: OWN,
      channels: [],
      channelMembers: new Map(),
      joinChannelMember: vi.fn(async (channel: string, key: string) => {
        joins.push([channel, key]);
      }),
      openDm: vi.fn(async () => "c-new"),
      joins,
      ...over,
    };
  }
  const channels: RelayChannel[] = [{ id: "c-ostra", name: "ostra", visibility: "private", channelType: "dm" }];

  it("a channel named after the agent that holds it is taken as it is and stored for both ids", async () => {
    const r = relay({ channels, channelMembers: new Map([["c-ostra", new Set([OWN, AGENT])]]) });
    await expect(ensureAgentDmChannel(r, "ws://127.0.0.1:3000")).resolves.toBe("c-ostra");
    expect(r.joins).toEqual([]);
    expect(readSeedRelayChannelMap()).toEqual({ "zezi-voz": "c-ostra", "seed-bot-platform": "c-ostra" });
  });

  it("a candidate without the agent gets it as a member; one that refuses is forgotten and the next is tried", async () => {
    setSeedRelayChannel("zezi-voz", "c-stored");
    const r = relay({
      channels: [...channels, { id: "c-stored", name: "notes", visibility: "private" }],
      channelMembers: new Map([
        ["c-ostra", new Set([OWN])],
        ["c-stored", new Set([OWN])],
      ]),
      joinChannelMember: vi.fn(async (channel: string) => {
        if (channel === "c-ostra") throw new Error("restricted: only a group admin can add members");
      }),
    });
    await expect(ensureAgentDmChannel(r, "ws://127.0.0.1:3000")).resolves.toBe("c-stored");
    expect(readSeedRelayChannelMap()).toEqual({ "zezi-voz": "c-stored", "seed-bot-platform": "c-stored" });
  });

  it("with no candidate a direct channel is opened (the agent already in is fine); without openDm it fails", async () => {
    setSeedRelayChannel("seed-general", "c-general");
    const r = relay({
      joinChannelMember: vi.fn(async () => {
        throw new Error("duplicate: already a member");
      }),
    });
    await expect(ensureAgentDmChannel(r, "ws://127.0.0.1:3000")).resolves.toBe("c-new");
    expect(r.openDm).toHaveBeenCalledWith(AGENT);
    // The whole map is made anew: other placeholders' channels are forgotten with the old agent channel.
    expect(readSeedRelayChannelMap()).toEqual({ "zezi-voz": "c-new", "seed-bot-platform": "c-new" });
    localStorage.clear();
    await expect(ensureAgentDmChannel(relay({ openDm: undefined }), "")).rejects.toThrow(OPEN_DM_REQUIRED_MESSAGE);
  });

  it("an open channel named after the agent, or one stored for it, is passed over: a direct channel is opened", async () => {
    const BOB_KEY = "c".repeat(64);
    setSeedRelayChannel("zezi-voz", "c-open");
    const r = relay({
      channels: [
        { id: "c-open", name: "ostra", visibility: "open", channelType: "group" },
        { id: "c-bobs", name: "platform-bot", visibility: "private", channelType: "group", createdBy: BOB_KEY },
      ],
      channelMembers: new Map([
        ["c-open", new Set([OWN, BOB_KEY, AGENT])],
        ["c-bobs", new Set([OWN, BOB_KEY])],
      ]),
    });
    await expect(ensureAgentDmChannel(r, "ws://127.0.0.1:3000")).resolves.toBe("c-new");
    expect(r.joins).toEqual([["c-new", AGENT]]);
    expect(readSeedRelayChannelMap()).toEqual({ "zezi-voz": "c-new", "seed-bot-platform": "c-new" });
  });

  it("a stored channel must be the member's own: another's private platform-bot with others in it is passed over and stops being the agent's conversation", async () => {
    const BOB_KEY = "c".repeat(64);
    // A page from before the check stored Bob's channel, which the agent is in, for the conversation.
    setSeedRelayChannel("zezi-voz", "c-bobs");
    setSeedRelayChannel("seed-bot-platform", "c-bobs");
    const bobs: RelayChannel = { id: "c-bobs", name: "platform-bot", visibility: "private", channelType: "group", createdBy: BOB_KEY };
    const channelMembers = new Map([["c-bobs", new Set([OWN, BOB_KEY, AGENT])]]);
    const r = relay({ channels: [bobs], channelMembers });
    await expect(ensureAgentDmChannel(r, "ws://127.0.0.1:3000")).resolves.toBe("c-new");
    expect(readSeedRelayChannelMap()).toEqual({ "zezi-voz": "c-new", "seed-bot-platform": "c-new" });

    const bobsPost: RelayMessage = { id: "bob-post", channelId: "c-bobs", pubkey: BOB_KEY, content: "hi", createdAt: 5, tags: [] };
    const scope: ConversationScope = {
      entries: [builtinAgentEntry()],
      seedMap: readSeedRelayChannelMap(),
      tenantUrl: "ws://127.0.0.1:3000",
      relay: conversationRelayState(OWN, { channels: [bobs], channelMembers, messagesByChannel: new Map([["c-bobs", [bobsPost]]]) }),
    };
    expect(isBuiltinAgentConversation(scope, "c-bobs")).toBe(false);
    expect(getChannelMessages(scope, "zezi-voz")).toEqual([]);
  });

  it("offline: a stored channel is used as it is; without one the member is told to connect", async () => {
    await expect(ensureAgentDmChannel(relay({ connectionState: "disconnected" }), "")).rejects.toThrow(AGENT_DM_DISCONNECTED_MESSAGE);
    setSeedRelayChannel("seed-bot-platform", "c-kept");
    await expect(ensureAgentDmChannel(relay({ connectionState: "disconnected" }), "")).resolves.toBe("c-kept");
  });
});
