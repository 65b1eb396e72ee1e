import { describe, expect, test } from "vitest";
import { SIDEBAR_HIDDEN_KEY, canHideSidebarRow, hideSidebarRow, isSidebarRowHidden, totalUnread } from "./sidebarRows";

describe("hidden sidebar rows", () => {
  test.each([
    ["general", true],
    ["  ", false],
    ["", false],
    ["ostra", false],
    [" Ostra ", false],
    ["zezi-voz", false],
  ])("%j may be hidden: %s", (id, allowed) => {
    expect(canHideSidebarRow(id)).toBe(allowed);
    hideSidebarRow(id);
    expect(localStorage.getItem(SIDEBAR_HIDDEN_KEY)).toBe(allowed ? JSON.stringify([id]) : null);
  });

  test("hiding appends once and is read from storage on every call", () => {
    hideSidebarRow("a");
    hideSidebarRow("b");
    hideSidebarRow("a");
    expect(localStorage.getItem(SIDEBAR_HIDDEN_KEY)).toBe('["a","b"]');
    expect(isSidebarRowHidden("b")).toBe(true);
    localStorage.setItem(SIDEBAR_HIDDEN_KEY, '["c"]');
    expect(isSidebarRowHidden("b")).toBe(false);
    expect(isSidebarRowHidden("c")).toBe(true);
  });

  test.each([["{}"], ["not json"], ['"a"']])("a stored %s reads as empty and is replaced on the next hide", (stored) => {
    localStorage.setItem(SIDEBAR_HIDDEN_KEY, stored);
    expect(isSidebarRowHidden("a")).toBe(false);
    hideSidebarRow("a");
    expect(localStorage.getItem(SIDEBAR_HIDDEN_KEY)).toBe('["a"]');
  });

  test("non-text entries are ignored and dropped on the next write", () => {
    localStorage.setItem(SIDEBAR_HIDDEN_KEY, '[1, null, "x", {"id":"y"}]');
    expect(isSidebarRowHidden("x")).toBe(true);
    hideSidebarRow("z");
    expect(localStorage.getItem(SIDEBAR_HIDDEN_KEY)).toBe('["x","z"]');
  });
});

test("the unread total counts only positive counts", () => {
  const channels = [{ unreadCount: 3 }, { unreadCount: -2 }, {}];
  const people = [{ unreadCount: 0 }, { unreadCount: 4 }, { unreadCount: Number.NaN }];
  expect(totalUnread([channels, people, []])).toBe(7);
  expect(totalUnread([])).toBe(0);
});
