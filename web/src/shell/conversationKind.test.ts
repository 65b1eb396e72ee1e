import { describe, expect, test } from "vitest";
import type { RelayChannel } from "../chat/events";
import { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY } from "../chat/agentIdentity";
import { conversationKind, isPersonDmChannel, type ConversationKindInput } from "./conversationKind";

const ME = "a".repeat(64);
const BOB = "b".repeat(64);
const CAROL = "c".repeat(64);

const channels: RelayChannel[] = [
  { id: "general", name: "general", visibility: "open", channelType: "group" },
  { id: "dm-typed", name: "notes", channelType: "dm" },
  { id: "dm-named", name: "dm" },
  { id: "pb", name: "Platform-Bot", visibility: "private" },
  { id: "pb-open", name: "Platform-Bot", visibility: "open", channelType: "group" },
  { id: "pb-crowd", name: "platform-bot", visibility: "private", channelType: "group" },
  { id: "pair-bob", name: "chat" },
  { id: "pair-agent", name: "chat" },
  { id: "trio", name: "chat" },
];
const channelMembers = new Map<string, ReadonlySet<string>>([
  ["pair-bob", new Set([ME.toUpperCase(), BOB])],
  ["pair-agent", new Set([ME, TENANT_AGENT_PUBKEY])],
  ["trio", new Set([ME, BOB, CAROL])],
  ["dm-typed", new Set([ME, LOCAL_AGENT_PUBKEY])],
  ["pb", new Set([ME, TENANT_AGENT_PUBKEY])],
  ["pb-open", new Set([ME, BOB, TENANT_AGENT_PUBKEY])],
  ["pb-crowd", new Set([ME, BOB, TENANT_AGENT_PUBKEY])],
]);

const base: ConversationKindInput = { view: "channel", channelId: null, channels, channelMembers, ownPubkey: ME, agentRelayId: "agent-relay" };

describe("conversationKind", () => {
  test.each<[string, Partial<ConversationKindInput>, string]>([
    ["another view", { view: "home", channelId: "general" }, "none"],
    ["no channel id", { channelId: null }, "none"],
    ["the legacy agent id", { channelId: "zezi-voz" }, "builtin-agent"],
    ["the seed agent id", { channelId: "seed-bot-platform" }, "builtin-agent"],
    ["the agent conversation's relay channel", { channelId: "agent-relay" }, "builtin-agent"],
    ["a local bot", { channelId: "local-bot-7", entry: { kind: "stream" } }, "bot"],
    ["the entry's kind wins over the channel", { channelId: "general", entry: { kind: "person" } }, "person"],
    ["a teammate entry", { channelId: "tenant-member-" + BOB }, "person"],
    ["two members, one a person (keys in any case)", { channelId: "pair-bob" }, "person"],
    ["two members, the other the built-in agent", { channelId: "pair-agent" }, "stream"],
    ["three members", { channelId: "trio" }, "stream"],
    ["the member's private platform-bot channel with the agent", { channelId: "pb" }, "builtin-agent"],
    ["an open three-member Platform-Bot", { channelId: "pb-open" }, "stream"],
    ["a private platform-bot another member is in too", { channelId: "pb-crowd" }, "stream"],
    ["a channel typed dm", { channelId: "dm-named" }, "person"],
    ["a plain stream", { channelId: "general" }, "stream"],
    ["an unknown id", { channelId: "nowhere" }, "stream"],
  ])("%s", (_name, change, kind) => {
    expect(conversationKind({ ...base, ...change })).toBe(kind);
  });

  test("a relay id equal to the legacy id itself is not taken for the agent's channel", () => {
    expect(conversationKind({ ...base, channelId: "zezi-voz", agentRelayId: "zezi-voz" })).toBe("builtin-agent");
    expect(conversationKind({ ...base, channelId: "general", agentRelayId: "zezi-voz" })).toBe("stream");
  });
});

describe("isPersonDmChannel", () => {
  test.each<[string, string, string | null, boolean]>([
    ["oneself and a person", "pair-bob", ME, true],
    ["oneself and the built-in agent", "pair-agent", ME, false],
    ["a dm typed channel whose other member is the agent", "dm-typed", ME, false],
    ["a channel named dm without members", "dm-named", ME, true],
    ["three members", "trio", ME, false],
    ["no own key", "pair-bob", null, false],
  ])("%s", (_name, id, own, expected) => {
    expect(isPersonDmChannel(id, channels, channelMembers, own)).toBe(expected);
  });
});
