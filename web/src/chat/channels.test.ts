import { describe, expect, it } from "vitest";
import type { RelayChannel } from "./events";
import { DEFAULT_CUSTOM_EMOJI } from "../platform/settings";
import {
  DEFAULT_REACTION_EMOJI,
  findDmChannelWith,
  isChannelLikeEntry,
  isDmChannel,
  isLikeReaction,
  isOpenChannel,
  isPrivateConversation,
  normalizePresence,
  normalizeReactionEmoji,
  presenceDotClass,
  presenceLabel,
  presenceOf,
  reactionDisplayEmoji,
  reactionPalette,
} from "./channels";

const OWN = "a".repeat(64);
const PEER = "b".repeat(64);
const THUMBS_UP = "👍";

describe("channel classification", () => {
  it.each<[string, Partial<RelayChannel>, boolean, boolean]>([
    ["an open group", { name: "General", visibility: "open", channelType: "group" }, false, false],
    ["an untyped channel", { name: "General" }, false, false],
    ["typed dm", { name: "Ann", channelType: "dm" }, true, true],
    ["named dm in any case", { name: " Dm " }, true, true],
    ["named with a 64-hex key", { name: PEER.toUpperCase() }, true, true],
    ["a 63-hex name", { name: PEER.slice(1) }, false, false],
    ["private and untyped", { name: "Ops", visibility: "private" }, false, true],
    ["a private group", { name: "Ops", visibility: "private", channelType: "group" }, false, false],
  ])("%s", (_name, channel, dm, privateConversation) => {
    expect(isDmChannel(channel)).toBe(dm);
    expect(isPrivateConversation(channel)).toBe(privateConversation);
    expect(isOpenChannel(channel)).toBe(!privateConversation);
  });

  it.each<[string, Parameters<typeof isChannelLikeEntry>[0], Parameters<typeof isChannelLikeEntry>[1], boolean]>([
    ["a live group, even for a person entry", { kind: "person", channelType: "dm" }, { channelType: "group" }, true],
    ["a DM entry", { kind: "stream", channelType: "dm" }, undefined, false],
    ["a live DM", { kind: "stream" }, { channelType: "dm" }, false],
    ["a bot", { kind: "bot" }, {}, false],
    ["a person", { kind: "person" }, {}, false],
    ["a stream without a live channel", { kind: "stream" }, undefined, true],
    ["an entry of another kind with a known channel", { kind: "other" }, {}, true],
    ["an entry of another kind with no channel", { kind: "other" }, null, false],
    ["no entry, a known channel", undefined, {}, true],
    ["nothing", undefined, undefined, false],
  ])("isChannelLikeEntry: %s", (_name, entry, channel, expected) => {
    expect(isChannelLikeEntry(entry, channel)).toBe(expected);
  });
});

describe("findDmChannelWith", () => {
  const channels: RelayChannel[] = [
    { id: "general", name: "General", channelType: "group" },
    { id: "private-group", name: "Ops", visibility: "private", channelType: "group" },
    { id: "by-name", name: PEER.toUpperCase(), channelType: "dm" },
    { id: "by-members", name: "dm", channelType: "dm" },
    { id: "untyped-private", name: "Pair", visibility: "private" },
  ];
  const C = "c".repeat(64);

  it.each<[string, Record<string, string[]>, string, string | undefined]>([
    ["members of an open or a private group do not count", { general: [OWN, C], "private-group": [OWN, C] }, C, undefined],
    ["a DM named after the peer comes first in order", { "by-members": [OWN.toUpperCase(), PEER] }, PEER, "by-name"],
    ["a private conversation holding both keys", { "untyped-private": [OWN, C.toUpperCase()] }, C, "untyped-private"],
    ["members with one of the keys only", { "by-members": [C], "untyped-private": [OWN] }, C, undefined],
  ])("%s", (_name, members, peer, expected) => {
    expect(findDmChannelWith(channels, members, OWN, peer)).toBe(expected);
  });

  it("finds members from a map of sets, keys in any case", () => {
    const members = new Map([["untyped-private", new Set([OWN, "C".repeat(64)])]]);
    expect(findDmChannelWith(channels, members, OWN.toUpperCase(), "c".repeat(64))).toBe("untyped-private");
    expect(findDmChannelWith(channels, {}, OWN, PEER)).toBe("by-name");
    expect(findDmChannelWith([], {}, OWN, PEER)).toBeUndefined();
  });
});

describe("presence", () => {
  it.each<[unknown, string, string, string]>([
    ["online", "online", "Online", "bg-emerald-500"],
    ["away", "away", "Away", "bg-amber-500"],
    ["busy", "away", "Away", "bg-amber-500"],
    ["offline", "offline", "Offline", "border border-muted-foreground/70 bg-transparent"],
    ["", "online", "Online", "bg-emerald-500"],
    [undefined, "online", "Online", "bg-emerald-500"],
    ["sleeping", "online", "Online", "bg-emerald-500"],
  ])("%j is %s", (status, normal, label, dot) => {
    expect(normalizePresence(status)).toBe(normal);
    expect(presenceLabel(status)).toBe(label);
    expect(presenceDotClass(status)).toBe(dot);
  });

  it("looks members up by lower-case key with a fallback", () => {
    const map = new Map([[PEER, "away" as const]]);
    expect(presenceOf(PEER.toUpperCase(), map)).toBe("away");
    expect(presenceOf(OWN, map)).toBe("offline");
    expect(presenceOf(OWN, map, "online")).toBe("online");
    expect(presenceOf(undefined, map, "away")).toBe("away");
    expect(presenceOf("toString", {})).toBe("offline");
    expect(presenceOf(PEER, { [PEER]: "online" })).toBe("online");
  });
});

describe("reactions", () => {
  it.each<[unknown, string, string, boolean]>([
    ["+", "+", THUMBS_UP, true],
    [THUMBS_UP, "+", THUMBS_UP, true],
    [` ${THUMBS_UP} `, "+", THUMBS_UP, true],
    ["", "+", THUMBS_UP, false],
    [7, "+", THUMBS_UP, false],
    [" 🔥 ", "🔥", "🔥", false],
    ["❤️", "❤️", "❤️", false],
  ])("%j is stored as %j and shown as %j", (value, stored, shown, like) => {
    expect(normalizeReactionEmoji(value)).toBe(stored);
    expect(reactionDisplayEmoji(value)).toBe(shown);
    expect(isLikeReaction(value)).toBe(like);
  });

  it("offers the ten defaults in order", () => {
    expect(reactionPalette()).toEqual(["👍", "👎", "❤️", "😂", "😮", "😢", "🙏", "🎉", "🔥", "👀"]);
    expect(DEFAULT_REACTION_EMOJI).toHaveLength(10);
  });

  it("adds the settings' custom emoji normalised, without repeats, a second like or a crash on a broken entry", () => {
    const custom = [{ emoji: "+" }, { emoji: THUMBS_UP }, { emoji: " 🚀 " }, { emoji: "🔥" }, { emoji: "🚀" }, { emoji: "" }, { emoji: 3 }, null, {}, { emoji: "✨" }];
    expect(reactionPalette(custom)).toEqual([...DEFAULT_REACTION_EMOJI, "🚀", "✨"]);
    expect(reactionPalette(DEFAULT_CUSTOM_EMOJI)).toEqual([...DEFAULT_REACTION_EMOJI, ...DEFAULT_CUSTOM_EMOJI.map((e) => e.emoji).filter((e) => e !== "🎉")]);
  });
});
