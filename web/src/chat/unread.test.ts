import { afterEach, describe, expect, test, vi } from "vitest";
import { conversationIds, countUnread, isActiveConversation, latestCreatedAt, nowSeconds, unreadCountFor } from "./unread";

const OWN = "ab".repeat(32);
const OTHER = "cd".repeat(32);
const messages = [
  { pubkey: OTHER, createdAt: 100 },
  { pubkey: OWN.toUpperCase(), createdAt: 200 },
  { pubkey: OTHER, createdAt: 300 },
];

afterEach(() => vi.useRealTimers());

describe("countUnread", () => {
  test.each([
    ["after the last read time", 100, 50, 1],
    ["last read time wins over the implicit cutoff", 0, 250, 2],
    ["the implicit cutoff without a read time", null, 100, 1],
    ["everything read", 300, null, 0],
  ])("%s", (_name, lastRead, cutoff, expected) => {
    expect(countUnread(messages, OWN, lastRead, cutoff)).toBe(expected);
  });

  test("without a cutoff only messages from the future count, and own messages never do", () => {
    vi.useFakeTimers();
    vi.setSystemTime(250_500);
    expect(nowSeconds()).toBe(250);
    expect(countUnread(messages, OWN)).toBe(1);
    expect(countUnread([{ pubkey: OWN, createdAt: 999 }], OWN.toUpperCase(), 0)).toBe(0);
  });

  test("the conversation being viewed has nothing unread", () => {
    expect(unreadCountFor(true, messages, OWN, 0)).toBe(0);
    expect(unreadCountFor(false, messages, OWN, 0)).toBe(2);
  });
});

test.each([
  ["entry id", "e1", "r1", "e1", true],
  ["relay id", "e1", "r1", "r1", true],
  ["another id", "e1", "r1", "x", false],
  ["no active id", "e1", undefined, "", false],
  ["no relay id and no active id", "e1", undefined, undefined, false],
])("isActiveConversation by %s", (_name, entry, relay, active, expected) => {
  expect(isActiveConversation(entry, relay, active)).toBe(expected);
});

test("conversationIds adds a differing relay id only", () => {
  expect(conversationIds("e1", "r1")).toEqual(["e1", "r1"]);
  expect(conversationIds("e1", "e1")).toEqual(["e1"]);
  expect(conversationIds("e1", undefined)).toEqual(["e1"]);
});

test("latestCreatedAt skips times that are not finite", () => {
  expect(latestCreatedAt([{ createdAt: 5 }, { createdAt: Number.NaN }, { createdAt: 9 }, { createdAt: Infinity }])).toBe(9);
  expect(latestCreatedAt([])).toBeUndefined();
});
