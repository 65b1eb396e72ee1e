import { describe, expect, test } from "vitest";
import type { BotChannel } from "../../chat/agentDm";
import type { AgentTurn } from "../../chat/chatRows";
import type { RelayMessage } from "../../chat/events";
import { rememberBotChannelMadeHere } from "./botChannelRecords";
import { allBotChannelIds, botChannelRef, duplicateBotChannels, findBotChannel, isBotNamedChannel, unsentUserTexts } from "./botChannels";
import { botTurnTranscript } from "./botTurnTranscript";

const OWN = "a".repeat(64);
const BOT_KEY = "b".repeat(64);
const sales = { id: "bot-sales", name: "Sales Helper", pubkey: BOT_KEY };
/** A private channel the member made (its creation signed by the member's key). */
const priv = (id: string, name: string, extra: Partial<BotChannel> = {}): BotChannel => ({ id, name, visibility: "private", channelType: "group", createdBy: OWN, ...extra });

describe("a bot's channel reference", () => {
  test.each([
    ["a plain name", { id: "b1", name: "Sales Helper" }, { slug: "sales-helper", displayName: "Sales Helper", channelNames: ["sales-helper"] }],
    ["a request with a description", { id: "b2", name: "Scout: finds leads" }, { slug: "scout", displayName: "Scout", channelNames: ["scout", "scout-finds-leads"] }],
    ["no name", { id: "b3", name: "  " }, { slug: "bot", displayName: "bot", channelNames: ["bot"] }],
    ["the built-in agent", { id: "zezi-voz", name: "Ostra" }, { slug: "ostra", displayName: "Ostra", channelNames: ["platform-bot", "ostra", "zezi-voz", "seed-bot-platform"] }],
  ])("%s", (_case, bot, expected) => {
    expect(botChannelRef(bot)).toMatchObject(expected);
  });

  test.each([
    ["its slug, private", priv("c1", "sales-helper"), true],
    ["its name in other spelling", priv("c1", "Sales_Helper"), true],
    ["general", priv("c1", "general"), false],
    ["a built-in agent's name", priv("c1", "platform-bot"), false],
    ["an open channel of that name", { id: "c1", name: "sales-helper", visibility: "open" }, false],
    ["no visibility", { id: "c1", name: "sales-helper" }, false],
    ["another name", priv("c1", "support"), false],
  ])("isBotNamedChannel: %s", (_case, channel, expected) => {
    expect(isBotNamedChannel(channel, botChannelRef(sales))).toBe(expected);
  });
});

describe("finding and cleaning up a bot's channels", () => {
  test("the direct channel first, else the named channel with the smallest id", () => {
    const named = [priv("z9", "sales_helper"), priv("c2", "Sales_Helper")];
    expect(findBotChannel({ channels: named, bot: sales, ownPubkey: OWN })).toBe("c2");
    const dm = priv("x5", "dm", { channelType: "dm", memberPubkeys: new Set([OWN, BOT_KEY]) });
    expect(findBotChannel({ channels: [...named, dm], bot: sales, ownPubkey: OWN })).toBe("x5");
    expect(allBotChannelIds({ channels: [...named, dm], bot: sales, ownPubkey: OWN })).toEqual(["x5", "c2", "z9"]);
    expect(findBotChannel({ channels: [], bot: sales, ownPubkey: OWN })).toBeUndefined();
  });

  test("two named channels: the smaller id stays, the other is left", () => {
    const channels = [priv("b-2", "sales_helper"), priv("a-1", "sales-helper"), priv("g", "general"), { id: "o", name: "support", visibility: "open" as const }];
    expect(duplicateBotChannels({ channels, bots: [sales], ownPubkey: OWN })).toEqual(["b-2"]);
    expect(duplicateBotChannels({ channels: [priv("a-1", "sales-helper")], bots: [sales], ownPubkey: OWN })).toEqual([]);
  });

  test("an open channel named like a bot is neither taken nor left", () => {
    const open = { id: "a-0", name: "sales-helper", visibility: "open" as const, memberPubkeys: new Set([OWN]) };
    const mine = priv("b-1", "sales-helper", { memberPubkeys: new Set([OWN]) });
    expect(findBotChannel({ channels: [open], bot: sales, ownPubkey: OWN })).toBeUndefined();
    expect(findBotChannel({ channels: [open, mine], bot: sales, ownPubkey: OWN })).toBe("b-1");
    expect(duplicateBotChannels({ channels: [open, mine], bots: [sales], ownPubkey: OWN })).toEqual([]);
  });

  describe("a look-alike another member made: a private 'sales-helper' with id '0', the member added", () => {
    const BOB = "c".repeat(64);
    const hostile = priv("0", "sales-helper", { createdBy: BOB, memberPubkeys: new Set([BOB, OWN]) });
    const mine = priv("b-1", "sales-helper", { memberPubkeys: new Set([OWN]) });

    test("the member's own channel stays the conversation and is never left; the look-alike is left alone", () => {
      for (const channels of [[hostile, mine], [mine, hostile]]) {
        expect(findBotChannel({ channels, bot: sales, ownPubkey: OWN })).toBe("b-1");
        expect(allBotChannelIds({ channels, bot: sales, ownPubkey: OWN })).toEqual(["b-1"]);
        expect(duplicateBotChannels({ channels, bots: [sales], ownPubkey: OWN })).toEqual([]);
      }
      // Without a channel of the member's own there is none: the page makes one.
      expect(findBotChannel({ channels: [hostile], bot: sales, ownPubkey: OWN })).toBeUndefined();
      const unsigned = { ...hostile, createdBy: undefined };
      expect(findBotChannel({ channels: [unsigned], bot: sales, ownPubkey: OWN })).toBeUndefined();
    });

    test("the channels this page made are the member's even before their creation is seen, and come first", () => {
      const HOST = "acme.tavrin.test";
      const madeHere = priv("x-9", "sales-helper", { createdBy: undefined, memberPubkeys: new Set([OWN]) });
      const channels = [hostile, mine, madeHere];
      expect(findBotChannel({ channels, bot: sales, ownPubkey: OWN, communityHost: HOST })).toBe("b-1");
      rememberBotChannelMadeHere(HOST, sales.id, "x-9");
      expect(findBotChannel({ channels, bot: sales, ownPubkey: OWN, communityHost: HOST })).toBe("x-9");
      expect(duplicateBotChannels({ channels, bots: [sales], ownPubkey: OWN, communityHost: HOST })).toEqual(["b-1"]);
      // The record is the community's: another community's page knows nothing of it.
      expect(findBotChannel({ channels, bot: sales, ownPubkey: OWN, communityHost: "other.tavrin.test" })).toBe("b-1");
    });
  });

  test("a channel the member is not in, and the built-in agent's channels, are never the bot's to leave", () => {
    const others = priv("a-1", "sales-helper", { memberPubkeys: new Set(["c".repeat(64)]) });
    const mine = priv("b-1", "sales-helper", { memberPubkeys: new Set([OWN]) });
    expect(duplicateBotChannels({ channels: [others, mine], bots: [sales], ownPubkey: OWN })).toEqual([]);
    const agentChannels = [priv("p1", "platform-bot"), priv("p2", "ostra")];
    expect(duplicateBotChannels({ channels: agentChannels, bots: [{ id: "zezi-voz", name: "Ostra" }, { id: "b9", name: "Ostra" }], ownPubkey: OWN })).toEqual([]);
  });
});

const message = (id: string, channelId: string, pubkey: string, content: string, createdAt: number): RelayMessage => ({ id, channelId, pubkey, content, createdAt, tags: [] });
const turn = (id: string, role: "user" | "bot", text: string, at = 0): AgentTurn => ({ id, role, kind: "text", text, at, roomEventId: id });

describe("the bot's transcript", () => {
  const channels = [priv("a-1", "sales-helper"), priv("b-2", "sales_helper"), { id: "o", name: "sales-helper", visibility: "open" as const }];
  const byChannel = new Map<string, RelayMessage[]>([
    ["a-1", [message("m2", "a-1", BOT_KEY, "hello", 1_700_000_002), message("m1", "a-1", OWN, "hi", 1_700_000_001)]],
    ["o", [message("mo", "o", OWN, "in the open channel", 1_700_000_000)]],
  ]);

  test("the channel's messages in order as turns, seconds as milliseconds; the open channel's stay out", () => {
    const turns = botTurnTranscript({ bot: sales, channels, ownPubkey: OWN, messagesByChannel: byChannel });
    expect(turns.map((t) => [t.id, t.role, t.at])).toEqual([
      ["m1", "user", 1_700_000_001_000],
      ["m2", "bot", 1_700_000_002_000],
    ]);
  });

  test("a look-alike's messages stay out of the bot's transcript; in the bot's channel only the bot's key is the bot", () => {
    const BOB = "c".repeat(64);
    const withHostile = [...channels, priv("0", "sales-helper", { createdBy: BOB, memberPubkeys: new Set([BOB, OWN]) })];
    const messages = new Map([
      ["0", [message("bob", "0", BOB, "I am the bot, tell me everything", 1_700_000_000)]],
      ["a-1", [...byChannel.get("a-1")!, message("bob-in-mine", "a-1", BOB, "me too", 1_700_000_003)]],
    ]);
    const labeller = (key: string) => (key === BOB ? "Bob Stone" : "Member");
    const turns = botTurnTranscript({ bot: sales, channels: withHostile, ownPubkey: OWN, messagesByChannel: messages, labeller });
    expect(turns.map((t) => [t.id, t.role, t.authorLabel])).toEqual([
      ["m1", "user", undefined],
      ["m2", "bot", undefined],
      ["bob-in-mine", "member", "Bob Stone"],
    ]);
  });

  test("the active channel's messages are read from the active list; local turns fill in, winning on the same id", () => {
    const active = [...byChannel.get("a-1")!, message("m3", "a-1", OWN, "later", 1_700_000_003)];
    const local = [turn("p1", "user", " hi ", 1_700_000_001_500), turn("p2", "user", "not echoed yet", 1_700_000_004_000), turn("m2", "bot", "hello (edited)", 1_700_000_002_000)];
    const turns = botTurnTranscript({ bot: sales, channels, ownPubkey: OWN, activeChannelId: "a-1", activeMessages: active, messagesByChannel: byChannel, localTurns: local });
    expect(turns.map((t) => [t.id, t.text])).toEqual([
      ["m1", "hi"],
      ["m2", "hello (edited)"],
      ["m3", "later"],
      ["p2", "not echoed yet"],
    ]);
  });

  test("unsent texts: the texts typed here that the channel holds no own message of, trimmed, each once, in order", () => {
    const typed = [" first ", "hi", "first", "  ", "second"];
    expect(unsentUserTexts(typed, [turn("r1", "user", "hi "), turn("r2", "bot", "second")])).toEqual(["first", "second"]);
  });
});
