import { describe, expect, test } from "vitest";
import { activeCommunity, registerAndActivateCommunity, switchCommunity } from "../platform/communities";
import { SIDEBAR_HIDDEN_KEY, canHideSidebarRow, hideSidebarRow, isSidebarRowHidden, totalUnread } from "./sidebarRows";

const HOME = activeCommunity().hostOrigin;
/** The stored form of ids hidden in the home community. */
const here = (...ids: string[]) => JSON.stringify(ids.map((id) => ({ id, hostOrigin: HOME })));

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
    expect(localStorage.getItem(SIDEBAR_HIDDEN_KEY)).toBe(allowed ? here(id) : null);
  });

  test("hiding appends once and is read from storage on every call", () => {
    hideSidebarRow("a");
    hideSidebarRow("b");
    hideSidebarRow("a");
    expect(localStorage.getItem(SIDEBAR_HIDDEN_KEY)).toBe(here("a", "b"));
    expect(isSidebarRowHidden("b")).toBe(true);
    localStorage.setItem(SIDEBAR_HIDDEN_KEY, '["c"]');
    expect(isSidebarRowHidden("b")).toBe(false);
    expect(isSidebarRowHidden("c")).toBe(true);
  });

  test.each([["{}"], ["not json"], ['"a"']])("a stored %s reads as empty and is replaced on the next hide", (stored) => {
    localStorage.setItem(SIDEBAR_HIDDEN_KEY, stored);
    expect(isSidebarRowHidden("a")).toBe(false);
    hideSidebarRow("a");
    expect(localStorage.getItem(SIDEBAR_HIDDEN_KEY)).toBe(here("a"));
  });

  test("unreadable entries are ignored and dropped on the next write", () => {
    localStorage.setItem(SIDEBAR_HIDDEN_KEY, '[1, null, "x", {"id":"y"}, {"hostOrigin":"https://a.test"}]');
    expect([isSidebarRowHidden("x"), isSidebarRowHidden("y")]).toEqual([true, false]);
    hideSidebarRow("z");
    expect(localStorage.getItem(SIDEBAR_HIDDEN_KEY)).toBe(`["x",${here("z").slice(1)}`);
  });

  test("a row hidden in one community stays hidden there only; one stored without a community counts everywhere", () => {
    localStorage.setItem(SIDEBAR_HIDDEN_KEY, '["older"]');
    hideSidebarRow("x");
    const acme = registerAndActivateCommunity({ slug: "acme" }).hostOrigin;
    expect(isSidebarRowHidden("x")).toBe(false);
    hideSidebarRow("x");
    hideSidebarRow("only-acme");
    hideSidebarRow("older");
    const table: [string, string, boolean][] = [
      [HOME, "x", true],
      [HOME, "only-acme", false],
      [HOME, "older", true],
      [acme, "x", true],
      [acme, "only-acme", true],
      [acme, "older", true],
    ];
    for (const [origin, id, hidden] of table) {
      switchCommunity(origin);
      expect([origin, id, isSidebarRowHidden(id)]).toEqual([origin, id, hidden]);
    }
    switchCommunity(HOME);
    // Hiding in A never touched B's entries: three of A's own, one older one, two of acme's.
    expect(JSON.parse(localStorage.getItem(SIDEBAR_HIDDEN_KEY)!)).toEqual([
      "older",
      { id: "x", hostOrigin: HOME },
      { id: "x", hostOrigin: acme },
      { id: "only-acme", hostOrigin: acme },
    ]);
  });
});

test("the unread total counts only positive counts", () => {
  const channels = [{ unreadCount: 3 }, { unreadCount: -2 }, {}];
  const people = [{ unreadCount: 0 }, { unreadCount: 4 }, { unreadCount: Number.NaN }];
  expect(totalUnread([channels, people, []])).toBe(7);
  expect(totalUnread([])).toBe(0);
});
