import { describe, expect, test } from "vitest";
import {
  BOT_CHANNELS_MADE_KEY,
  BOT_TYPED_TEXTS_KEY,
  MAX_TYPED_TEXTS,
  botChannelsMadeHere,
  forgetTypedBotText,
  rememberBotChannelMadeHere,
  rememberTypedBotText,
  typedBotTexts,
} from "./botChannelRecords";

const HOST = "acme.tavrin.test";

describe("what this page keeps for presenter bots", () => {
  test("per community (any case, a trailing dot dropped) and bot; each entry once, in order", () => {
    rememberBotChannelMadeHere(HOST, "scout", "c1");
    rememberBotChannelMadeHere("ACME.tavrin.test.", "scout", "c2");
    rememberBotChannelMadeHere(HOST, "scout", "c1");
    expect(botChannelsMadeHere(HOST, "scout")).toEqual(["c2", "c1"]);
    expect([botChannelsMadeHere(HOST, "other"), botChannelsMadeHere("team-b.tavrin.test", "scout"), botChannelsMadeHere("", "scout")]).toEqual([[], [], []]);

    rememberTypedBotText(HOST, "scout", " prices? ");
    rememberTypedBotText(HOST, "scout", "  ");
    rememberTypedBotText(HOST, "scout", "and the terms");
    forgetTypedBotText(HOST, "scout", "prices?");
    expect(typedBotTexts(HOST, "scout")).toEqual(["and the terms"]);
  });

  test("typed texts are bounded: the oldest go first", () => {
    for (let i = 0; i < MAX_TYPED_TEXTS + 5; i += 1) rememberTypedBotText(HOST, "scout", `text ${i}`);
    const kept = typedBotTexts(HOST, "scout");
    expect([kept.length, kept[0], kept.at(-1)]).toEqual([MAX_TYPED_TEXTS, "text 5", `text ${MAX_TYPED_TEXTS + 4}`]);
  });

  test.each([
    ["not JSON", "{"],
    ["a list", "[1]"],
    ["a bot's list that is not a list", JSON.stringify({ [HOST]: { scout: "c1" } })],
  ])("a stored value that is %s reads as nothing, and the next record is kept", (_case, stored) => {
    localStorage.setItem(BOT_CHANNELS_MADE_KEY, stored);
    localStorage.setItem(BOT_TYPED_TEXTS_KEY, stored);
    expect([botChannelsMadeHere(HOST, "scout"), typedBotTexts(HOST, "scout")]).toEqual([[], []]);
    rememberBotChannelMadeHere(HOST, "scout", "c9");
    expect(botChannelsMadeHere(HOST, "scout")).toEqual(["c9"]);
  });
});
