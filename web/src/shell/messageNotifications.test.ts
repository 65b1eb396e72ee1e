import { describe, expect, it, vi } from "vitest";
import type { RelayChannel, RelayMessage } from "../chat/events";
import { defaultSettings, type NotificationSettings } from "../platform/settings";
import { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY } from "../chat/agentIdentity";
import {
  botNeedsAttention,
  extractMentions,
  findHumanMentions,
  mentionsSelf,
  messageNotification,
  needsYouNotification,
  notificationReason,
  runNotificationPass,
  selfMentionAliases,
  shouldNotifyMessage,
  type NotificationPassInput,
  type NotifyContext,
} from "./messageNotifications";
import type { MessageNotification } from "./sentNotification";

const OWN = "0123456789abcdef".repeat(4);
const BOB = "b".repeat(64);
const aliases = selfMentionAliases({ displayName: " Wren H. ", pubkey: OWN, profileNames: ["wren", "Wren H."] });

const open: RelayChannel = { id: "c-open", name: "design", visibility: "open", channelType: "group" };
const dm: RelayChannel = { id: "c-dm", name: "dm", visibility: "private", channelType: "dm" };

function notifications(over: Partial<NotificationSettings> = {}): NotificationSettings {
  return { ...defaultSettings().notifications, ...over };
}

describe("mentions", () => {
  it("the member's aliases: display name, the key's first 8 and 16 characters, profile names, each once", () => {
    expect(aliases).toEqual(["Wren H.", "01234567", "0123456789abcdef", "wren"]);
  });

  it.each<[string, boolean]>([
    ["@01234567 look", true],
    ["hey @WREN!", true],
    ["(@wren h.) and", true],
    ["cc:@wren", true],
    ['"@wren"', true],
    ["mail@wren", false],
    ["@wrenfield", false],
    ["@012345678", false],
    ["@wren_h", false],
    ["wren", false],
    ["", false],
  ])("%j mentions the member: %s", (text, expected) => {
    expect(mentionsSelf(text, aliases)).toBe(expected);
  });

  it("an alias with expression characters is matched as text; mentions come once each, agents from p tags", () => {
    expect(findHumanMentions("hi @a+b", ["a+b", "a.b"])).toEqual(["a+b"]);
    expect(findHumanMentions("hi @axb", ["a.b"])).toEqual([]);
    expect(
      extractMentions({
        content: "@Wren and @wren",
        humanAliases: ["wren", "WREN"],
        tags: [["p", ` ${BOB.toUpperCase()} `], ["p", BOB], ["p", "short"], ["e", BOB]],
      }),
    ).toEqual([
      { kind: "human", token: "Wren" },
      { kind: "agent", pubkey: BOB },
    ]);
  });
});

describe("reasons and wording", () => {
  const message = (pubkey: string, content: string, channelId = "c-open"): RelayMessage => ({ id: "m", channelId, pubkey, content, createdAt: 1, tags: [] });

  it.each<[string, RelayMessage, RelayChannel | undefined, string | null]>([
    ["the member's own", message(OWN.toUpperCase(), "@wren"), open, null],
    ["a direct channel", message(BOB, "hi", "c-dm"), dm, "dm"],
    ["a channel not listed", message(BOB, "hi", "c-x"), undefined, "dm"],
    ["a mention", message(BOB, "@wren see"), open, "mention"],
    ["the built-in agent", message(TENANT_AGENT_PUBKEY, "done"), open, "agent"],
    ["the local agent", message(LOCAL_AGENT_PUBKEY.toUpperCase(), "done"), open, "agent"],
    ["anything else", message(BOB, "hello all"), open, "channel"],
  ])("%s", (_case, msg, channel, reason) => {
    expect(notificationReason(msg, { ownPubkey: OWN, channel, aliases })).toBe(reason);
  });

  it.each<[Parameters<typeof messageNotification>, object]>([
    [["dm", { content: " psst ", channelId: "c-dm" }, dm, undefined], { reason: "dm", title: "Direct message", body: "psst", channelId: "c-dm" }],
    [["dm", { content: "hi", channelId: "c-x" }, undefined, " Bob "], { title: "Bob" }],
    [["dm", { content: "hi", channelId: "c-x" }, undefined, BOB], { title: "Direct message" }],
    [["mention", { content: "@wren", channelId: "c-open" }, open, ""], { title: "Mention in #design" }],
    [["agent", { content: "", channelId: "c-open" }, open, "design"], { title: "Ostra replied", body: "New message", botId: "platform-bot" }],
    [["channel", { content: "x".repeat(200), channelId: "c-open" }, { id: "c-open", name: "" }, ""], { title: "#Channel", body: "x".repeat(140) }],
  ])("wording %#", (args, expected) => {
    expect(messageNotification(...args)).toMatchObject(expected);
  });

  it("needs you: the bot's name and help reason, or the agent's defaults", () => {
    expect(needsYouNotification("Scout", " Approve the login ")).toEqual({ reason: "needsYou", title: "Scout needs you", body: "Approve the login", botId: "zezi-voz" });
    expect(needsYouNotification(undefined, "")).toMatchObject({ title: "Ostra needs you", body: "Ostra is waiting for your input." });
  });

  it.each<[string, Parameters<typeof botNeedsAttention>, boolean]>([
    ["unread", [{ id: "b", unread: true }, [], {}], true],
    ["a help reason for its id", [{ id: "b" }, [], { b: { held: true, helpReason: "Log in" } }], true],
    ["offering options", [{ id: "b" }, [{ role: "user" }, { role: "bot", kind: "options" }], {}], true],
    ["nothing asked", [{ id: "b" }, [{ role: "bot", kind: "options" }, { role: "bot" }], { other: { helpReason: "x" } }], false],
    ["no bot", [null, [], {}], false],
  ])("attention: %s", (_case, args, expected) => {
    expect(botNeedsAttention(...args)).toBe(expected);
  });
});

describe("whether a message notifies", () => {
  const ctx = (over: Partial<NotifyContext> = {}): NotifyContext => ({
    settings: notifications(),
    now: new Date(2026, 0, 5, 12, 0),
    visible: true,
    threadFocused: true,
    activeChannelId: "c-other",
    ...over,
  });

  it.each<[string, Parameters<typeof shouldNotifyMessage>[0], string, NotifyContext, boolean]>([
    ["a direct message", "dm", "c-dm", ctx(), true],
    ["desktop notifications off", "dm", "c-dm", ctx({ settings: notifications({ desktopEnabled: false }) }), false],
    ["quiet hours", "dm", "c-dm", ctx({ settings: notifications({ quietHours: { enabled: true, start: "9:00", end: "9:00" } }) }), false],
    ["a muted channel", "mention", "c-open", ctx({ settings: notifications({ mutedChannelIds: ["c-open"] }) }), false],
    ["channel messages are off by default", "channel", "c-open", ctx(), false],
    ["channel messages switched on", "channel", "c-open", ctx({ settings: notifications({ sounds: { ...notifications().sounds, channel: true } }) }), true],
    ["the agent while the page is visible", "agent", "c-open", ctx(), false],
    ["the agent while hidden", "agent", "c-open", ctx({ visible: false }), true],
    ["the channel on screen", "dm", "c-dm", ctx({ activeChannelId: "c-dm" }), false],
    ["the channel on screen, notifying while viewing", "dm", "c-dm", ctx({ activeChannelId: "c-dm", settings: notifications({ notifyWhileViewing: true }) }), true],
    ["the channel on screen, window hidden", "dm", "c-dm", ctx({ activeChannelId: "c-dm", visible: false }), true],
    ["the channel on screen, another view focused", "dm", "c-dm", ctx({ activeChannelId: "c-dm", threadFocused: false }), true],
    ["no reason", null, "c-dm", ctx(), false],
  ])("%s", (_case, reason, channelId, context, expected) => {
    expect(shouldNotifyMessage(reason, channelId, context)).toBe(expected);
  });
});

describe("the pass", () => {
  const base = (messages: RelayMessage[]): NotificationPassInput => ({
    settings: notifications(),
    ownPubkey: OWN,
    displayName: "Wren",
    channels: [dm, open],
    messagesByChannel: new Map([["c-dm", messages]]),
    channelLabels: { "c-dm": "Bob" },
    connectedAtMs: 10_000,
    now: new Date(2026, 0, 5, 12, 0),
    visible: false,
    threadFocused: true,
    activeChannelId: null,
  });
  const msg = (id: string, createdAt: number): RelayMessage => ({ id, channelId: "c-dm", pubkey: BOB, content: id, createdAt, tags: [] });

  it("history is marked and never sent; a new message is marked before it is sent, so a second pass sends nothing", async () => {
    const memory = { notified: new Set<string>(), attempts: new Map<string, number>() };
    const send = vi.fn(async (_notification: MessageNotification) => true);
    const effects = { send, playTone: vi.fn(), retry: vi.fn() };
    const input = base([msg("old", 8), msg("edge", 9.5), msg("new", 11)]);
    runNotificationPass(input, memory, effects);
    // A new list of the same messages (as the model publishes) is looked at again, and finds them handled.
    runNotificationPass({ ...input, messagesByChannel: new Map([["c-dm", [...input.messagesByChannel.get("c-dm")!]]]) }, memory, effects);
    expect(send).toHaveBeenCalledTimes(2);
    expect(send.mock.calls.map(([n]) => n)).toEqual([
      { reason: "dm", title: "Bob", body: "edge", channelId: "c-dm" },
      { reason: "dm", title: "Bob", body: "new", channelId: "c-dm" },
    ]);
    expect([...memory.notified]).toEqual(["old", "edge", "new"]);
    await Promise.resolve();
    expect(effects.playTone).toHaveBeenCalledWith("dm");
  });
});
