import { describe, expect, it } from "vitest";
import { conversationRelayState } from "../../test/conversation-fixture";
import { LOCAL_AGENT_PUBKEY } from "./agentIdentity";
import { builtinAgentEntry } from "./sidebarEntries";
import type { ConversationEntry } from "./conversationEntry";
import type { RelayChannel, RelayMessage } from "./events";
import {
  channelIdFromHash,
  decorateEntry,
  getChannelEntry,
  getChannelMessages,
  inboxItems,
  isEntryActive,
  readConversationIds,
  resolveActiveRelayId,
  resolveAuthorLabel,
  resolveRelayChannelId,
  type ConversationRelayState,
  type ConversationScope,
} from "./conversations";

const hex = (c: string) => c.repeat(64);
const OWN = hex("a");
const BOB = hex("b");
const CAROL = hex("c");
const AGENT = LOCAL_AGENT_PUBKEY;

const message = (id: string, channelId: string, pubkey: string, createdAt: number, content = id): RelayMessage => ({
  id,
  channelId,
  pubkey,
  content,
  createdAt,
  tags: [],
});

const relayState = (over: Partial<ConversationRelayState> = {}) => conversationRelayState(OWN, over);

function scopeOf(over: Omit<Partial<ConversationScope>, "relay"> & { relay?: Partial<ConversationRelayState> } = {}): ConversationScope {
  const { relay, ...rest } = over;
  return { entries: [], seedMap: {}, tenantUrl: "ws://127.0.0.1:3000", ...rest, relay: relayState(relay) };
}

describe("channelIdFromHash", () => {
  it.each<[string, string | undefined]>([
    ["#/channels/general", "general"],
    ["/channels/general", "general"],
    ["#/channels/a%20b", "a b"],
    ["#/channels/%20spaced%20", "spaced"],
    ["#/channels/general?thread=1", "general"],
    ["#/channels/general/extra", "general"],
    // A cut-off UTF-8 escape stays as written instead of throwing on every start.
    ["#/channels/%E0%A4", "%E0%A4"],
    ["#/channels/100%", "100%"],
    ["#/channels/", undefined],
    ["#/channels/?x=1", undefined],
    ["#/bots/general", undefined],
    ["#/", undefined],
    ["", undefined],
  ])("%j gives %j", (hash, id) => {
    expect(channelIdFromHash(hash)).toBe(id);
  });
});

describe("resolveRelayChannelId", () => {
  const channels: RelayChannel[] = [
    { id: "c-general", name: "General", visibility: "open", channelType: "group" },
    { id: "c-agent", name: "platform-bot", visibility: "private", channelType: "group" },
    { id: "c-bob", name: "dm", visibility: "private", channelType: "dm" },
    { id: "c-scout", name: "scout", visibility: "private", channelType: "group" },
  ];
  const channelMembers = new Map<string, ReadonlySet<string>>([
    ["c-agent", new Set([OWN, AGENT])],
    ["c-bob", new Set([OWN, BOB])],
    ["c-scout", new Set([OWN, AGENT])],
  ]);
  const entries: ConversationEntry[] = [builtinAgentEntry(), { id: "local-scout", name: "scout", label: "Scout", kind: "bot" }];

  it.each<[string, string, Record<string, string>, string | undefined]>([
    ["a legacy agent id takes the stored channel", "zezi-voz", { "zezi-voz": "c-stored" }, "c-stored"],
    ["then the seed id's channel", "zezi-voz", { "seed-bot-platform": "c-seeded" }, "c-seeded"],
    ["a stored agent id is no channel", "seed-bot-platform", { "seed-bot-platform": "zezi-voz" }, "c-agent"],
    ["any placeholder takes its stored channel", "seed-general", { "seed-general": "c-mapped" }, "c-mapped"],
    ["platform-bot finds the agent's private channel", "platform-bot", {}, "c-agent"],
    ["a teammate's shared private channel", `tenant-member-${BOB}`, {}, "c-bob"],
    ["a teammate without one", `tenant-member-${CAROL}`, {}, undefined],
    ["a relay id is itself", "c-anything", {}, "c-anything"],
    ["a default stream by name, any case", "seed-general", {}, "c-general"],
    ["a default stream without its channel", "seed-random", {}, undefined],
    ["a bot placeholder finds its private channel with the local agent", "local-scout", {}, "c-scout"],
    ["the agent's entry finds platform-bot with the local agent", "zezi-voz", {}, "c-agent"],
    ["an offline channel without a mapping", "local-notes-1", {}, undefined],
  ])("%s", (_case, id, seedMap, expected) => {
    const scope = scopeOf({ entries, seedMap, relay: { channels, channelMembers } });
    expect(resolveRelayChannelId(scope, id)).toBe(expected);
  });

  it("active ids keep the agent's own ids and fall back to the id; entries match by their channel", () => {
    const scope = scopeOf({ entries, seedMap: { "seed-general": "c-general" }, relay: { channels, channelMembers } });
    expect(resolveActiveRelayId(scope, "zezi-voz")).toBe("zezi-voz");
    expect(resolveActiveRelayId(scope, "seed-random")).toBe("seed-random");
    expect(resolveActiveRelayId(scope, "seed-general")).toBe("c-general");
    expect(isEntryActive(scope, { id: "seed-general" }, "c-general")).toBe(true);
    expect(isEntryActive(scope, { id: "seed-general" }, null)).toBe(false);
    expect(isEntryActive(scope, { id: "seed-random" }, "c-general")).toBe(false);
  });
});

describe("entries, messages and labels", () => {
  const channels: RelayChannel[] = [
    { id: "c-open", name: "general", visibility: "open", channelType: "group" },
    { id: "c-dm", name: "dm", visibility: "private", channelType: "dm" },
    { id: "c-agent", name: "platform-bot", visibility: "private", channelType: "group" },
    { id: "c-ostra", name: "ostra", visibility: "private", channelType: "dm" },
  ];
  const channelMembers = new Map<string, ReadonlySet<string>>([
    ["c-dm", new Set([OWN, AGENT, BOB])],
    ["c-agent", new Set([OWN, AGENT])],
    ["c-ostra", new Set([OWN, AGENT])],
  ]);

  it("a private channel without a row names its first human member", () => {
    const scope = scopeOf({ relay: { channels, channelMembers } });
    expect(getChannelEntry(scope, "c-dm")).toEqual({ id: "c-dm", name: BOB, label: "Member", kind: "person", visibility: "private", channelType: "dm" });
    expect(getChannelEntry(scope, "c-open")).toBeUndefined();
  });

  it("the agent's channel gives the agent's entry, and its messages merge all its channels once each", () => {
    const byChannel = new Map([
      ["c-agent", [message("m2", "c-agent", AGENT, 20), message("m1", "c-agent", OWN, 10)]],
      ["c-ostra", [message("m1", "c-ostra", OWN, 10), message("m3", "c-ostra", AGENT, 20)]],
    ]);
    const scope = scopeOf({
      entries: [builtinAgentEntry()],
      seedMap: { "zezi-voz": "c-agent" },
      relay: { channels, channelMembers, messagesByChannel: byChannel },
    });
    expect(getChannelEntry(scope, "c-agent")?.id).toBe("zezi-voz");
    expect(getChannelMessages(scope, "zezi-voz").map((m) => m.id)).toEqual(["m1", "m2", "m3"]);
    expect(getChannelMessages({ ...scope, relay: { ...scope.relay, connectionState: "connecting" } }, "zezi-voz")).toEqual([]);
  });

  it("an open channel named after the agent, and another's platform-bot channel, stay out of the agent's conversation", () => {
    const hostile: RelayChannel[] = [
      ...channels,
      { id: "c-open-ostra", name: "ostra", visibility: "open", channelType: "group" },
      { id: "c-bobs", name: "Platform-Bot", visibility: "private", channelType: "group", createdBy: BOB },
    ];
    const members = new Map([...channelMembers, ["c-open-ostra", new Set([OWN, BOB])], ["c-bobs", new Set([OWN, BOB, AGENT])]]);
    const byChannel = new Map([
      ["c-ostra", [message("m1", "c-ostra", OWN, 10)]],
      ["c-open-ostra", [message("bob-open", "c-open-ostra", BOB, 11)]],
      ["c-bobs", [message("bob-private", "c-bobs", BOB, 12)]],
    ]);
    const scope = scopeOf({ entries: [builtinAgentEntry()], relay: { channels: hostile, channelMembers: members, messagesByChannel: byChannel } });
    expect(getChannelMessages(scope, "zezi-voz").map((m) => m.id)).toEqual(["m1"]);
    // Opened by its route, another's platform-bot channel is a channel like any other.
    expect(getChannelMessages(scope, "c-bobs").map((m) => m.id)).toEqual(["bob-private"]);
    expect(resolveRelayChannelId(scope, "platform-bot")).toBe("c-agent");
  });

  it("the viewed channel shows its known messages only once its history is ready", () => {
    const known = new Map([["c-open", [message("m1", "c-open", BOB, 10)]]]);
    const scope = scopeOf({ viewedId: "c-open", relay: { channels, messagesByChannel: known } });
    expect(getChannelMessages(scope, "c-open")).toEqual([]);
    expect(getChannelMessages({ ...scope, viewedId: null }, "c-open")).toHaveLength(1);
    const ready = scopeOf({ viewedId: "c-open", relay: { channels, messagesByChannel: known, transcriptReadyChannelIds: new Set(["c-open"]) } });
    expect(getChannelMessages(ready, "c-open")).toHaveLength(1);
  });

  it("author labels: the agent by name, the member's own display name over a bare key", () => {
    const scope = scopeOf({ ownDisplayName: "Wren" });
    expect(resolveAuthorLabel(scope, AGENT.toUpperCase(), OWN)).toBe("Ostra");
    expect(resolveAuthorLabel(scope, OWN, OWN)).toBe("Wren");
    expect(resolveAuthorLabel(scope, BOB, OWN)).toBe("Member");
    expect(resolveAuthorLabel({ ...scope, ownDisplayName: "a1b2c3d4e5f6a7b8" }, OWN, OWN)).toBe("Member");
  });

  it("the inbox: one item per entry with messages, newest first, streams with #", () => {
    const byChannel = new Map([
      ["c-open", [message("m1", "c-open", BOB, 10, "hello all")]],
      ["c-dm", [message("m2", "c-dm", BOB, 30, "psst")]],
    ]);
    const entries: ConversationEntry[] = [
      { id: "c-open", name: "general", label: "general", kind: "stream" },
      { id: "c-dm", name: BOB, label: "Bob", kind: "person" },
      { id: "c-empty", name: "empty", label: "empty", kind: "stream" },
    ];
    const scope = scopeOf({ entries, relay: { channels, channelMembers, messagesByChannel: byChannel } });
    expect(inboxItems(scope, entries)).toEqual([
      { channelId: "c-dm", channelLabel: "Bob", kind: "person", author: "Member", content: "psst", createdAt: 30 },
      { channelId: "c-open", channelLabel: "#general", kind: "stream", author: "Member", content: "hello all", createdAt: 10 },
    ]);
  });
});

describe("unread counts", () => {
  const entry: ConversationEntry = { id: "seed-general", name: "general", label: "general", kind: "stream" };
  const channels: RelayChannel[] = [{ id: "c-general", name: "general", visibility: "open" }];
  const messages = [message("m1", "c-general", BOB, 100), message("m2", "c-general", OWN.toUpperCase(), 150), message("m3", "c-general", CAROL, 200)];
  const scope = scopeOf({ relay: { channels, messagesByChannel: new Map([["c-general", messages]]) } });
  const base = { documentVisible: true, implicitCutoff: 50 };

  it.each<[string, Record<string, number>, number, Partial<ConversationScope>?]>([
    ["since the implicit cut-off, own messages never", {}, 2],
    ["a cursor under the relay id counts for the placeholder", { "c-general": 100 }, 1],
    ["a message at the cursor is read", { "seed-general": 200 }, 0],
    ["the newer of the entry's and the relay id's cursors wins", { "seed-general": 10, "c-general": 100 }, 1],
    ["nothing is unread in the conversation on screen", {}, 0, { viewedId: "c-general" }],
  ])("%s", (_case, lastReadMap, unread, over = {}) => {
    const decorated = decorateEntry({ ...scope, ...over }, entry, { ...base, lastReadMap });
    expect(decorated.unreadCount).toBe(unread);
    expect(decorated.lastMessagePreview).toBe("m3");
  });

  it("the conversation on screen counts while the document is hidden; a disconnected relay counts nothing", () => {
    expect(decorateEntry({ ...scope, viewedId: "seed-general" }, entry, { ...base, lastReadMap: {}, documentVisible: false }).unreadCount).toBe(2);
    const offline = { ...scope, relay: { ...scope.relay, connectionState: "disconnected" } };
    expect(decorateEntry(offline, entry, { ...base, lastReadMap: {} })).toEqual({ ...entry, unreadCount: 0 });
  });

  it("reading a placeholder moves the entry's, the viewed and the relay id's cursors", () => {
    expect(readConversationIds({ ...scope, entries: [entry] }, "seed-general")).toEqual(["seed-general", "c-general"]);
  });
});
