import { beforeEach, describe, expect, test, vi } from "vitest";
import {
  arrangeBotRows,
  botBadgeCount,
  botRowState,
  botRowStatus,
  hideBotRow,
  isBotRowUnread,
  markBotRead,
  markBotUnread,
  resetBotRowState,
  setBotPinned,
} from "./botRowState";

beforeEach(() => resetBotRowState());

describe("unread and the badge", () => {
  test.each([
    ["no unread messages", null, 0, false, 0],
    ["unread messages", null, 3, true, 3],
    ["marked unread with none unread shows 1", "unread", 0, true, 1],
    ["marked read hides even unread messages", "read", 5, false, 0],
  ] as const)("%s", (_name, mark, count, unread, badge) => {
    if (mark === "unread") markBotUnread("b");
    if (mark === "read") markBotRead("b");
    const isUnread = isBotRowUnread(botRowState.get(), "b", count);
    expect(isUnread).toBe(unread);
    expect(botBadgeCount(isUnread, count)).toBe(badge);
  });

  test("marking read and unread replace each other", () => {
    markBotUnread("b");
    markBotRead("b");
    expect(botRowState.get().forcedUnread.has("b")).toBe(false);
    markBotUnread("b");
    expect(botRowState.get().forcedRead.has("b")).toBe(false);
  });
});

test.each([
  [{ working: true, needsAttention: true, unread: true }, "working"],
  [{ working: false, needsAttention: true, unread: true }, "needs-attention"],
  [{ working: false, needsAttention: false, unread: true }, "unread"],
  [{ working: false, needsAttention: false, unread: false }, "idle"],
])("status precedence %o", (flags, status) => {
  expect(botRowStatus(flags)).toBe(status);
});

test("pinned rows come first in their order, hidden ones are left out, and every change is announced", () => {
  const listener = vi.fn();
  const stop = botRowState.subscribe(listener);
  const before = botRowState.version();
  const rows = ["a", "b", "c", "d"].map((id) => ({ id }));
  setBotPinned("d", true);
  setBotPinned("b", true);
  hideBotRow("c");
  hideBotRow("  ");
  expect(arrangeBotRows(rows, botRowState.get()).map((r) => r.id)).toEqual(["b", "d", "a"]);
  setBotPinned("b", false);
  expect(arrangeBotRows(rows, botRowState.get()).map((r) => r.id)).toEqual(["d", "a", "b"]);
  expect(botRowState.version() - before).toBe(4);
  expect(listener).toHaveBeenCalledTimes(4);
  stop();
});
