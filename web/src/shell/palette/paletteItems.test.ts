import { describe, expect, test } from "vitest";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { activeCommunity, registerAndActivateCommunity, switchCommunity } from "../../platform/communities";
import {
  PALETTE_RECENTS_KEY,
  filterPaletteEntries,
  groupPaletteEntries,
  isApplePlatform,
  isPaletteShortcut,
  paletteEntries,
  readPaletteRecents,
  rememberPaletteRecent,
  visibleRecents,
  type PaletteItem,
} from "./paletteItems";

const entry = (id: string, kind: ConversationEntry["kind"], label: string, extra: Partial<ConversationEntry> = {}): ConversationEntry => ({
  id,
  name: id,
  label,
  kind,
  ...extra,
});

const item = (n: number): PaletteItem => ({ id: `entry-c${n}`, type: "channel", label: `#c${n}`, channelId: `c${n}` });

test("entries become items: streams get a #, the about text wins over the subtitle", () => {
  expect(
    paletteEntries([
      entry("c1", "stream", "general", { about: "Everyone", subtitle: "12 members" }),
      entry("p1", "person", "Ana Lima", { subtitle: "Online" }),
      entry("b1", "bot", "Ostra"),
    ]),
  ).toEqual([
    { id: "entry-c1", type: "channel", label: "#general", subtitle: "Everyone", channelId: "c1" },
    { id: "entry-p1", type: "person", label: "Ana Lima", subtitle: "Online", channelId: "p1" },
    { id: "entry-b1", type: "bot", label: "Ostra", channelId: "b1" },
  ]);
});

describe("filter and groups", () => {
  const items = paletteEntries([
    entry("c1", "stream", "Design"),
    entry("b1", "bot", "Helper", { about: "designs logos" }),
    entry("p1", "person", "Dee"),
    entry("c2", "stream", "ops"),
  ]);

  test.each([
    ["  DESIGN ", ["entry-c1", "entry-b1"]],
    ["#ops", ["entry-c2"]],
    ["zzz", []],
  ])("query %j", (query, ids) => {
    expect(filterPaletteEntries(items, query).map((i) => i.id)).toEqual(ids);
  });

  test("25 matches show the first 20", () => {
    const many = Array.from({ length: 25 }, (_, n) => item(n));
    expect(filterPaletteEntries(many, "c").map((i) => i.id)).toEqual(many.slice(0, 20).map((i) => i.id));
  });

  test("groups go channels, people, bots and leave empty ones out", () => {
    expect(groupPaletteEntries(items).map((g) => [g.title, g.items.map((i) => i.id)])).toEqual([
      ["Channels", ["entry-c1", "entry-c2"]],
      ["People", ["entry-p1"]],
      ["Bots", ["entry-b1"]],
    ]);
    expect(groupPaletteEntries(items.filter((i) => i.type === "bot")).map((g) => g.title)).toEqual(["Bots"]);
  });
});

describe("recents", () => {
  test("the ninth pushes the oldest out, a known one moves first without a copy", () => {
    for (let n = 1; n <= 9; n++) rememberPaletteRecent(item(n));
    expect(readPaletteRecents().map((i) => i.id)).toEqual([9, 8, 7, 6, 5, 4, 3, 2].map((n) => `entry-c${n}`));
    rememberPaletteRecent(item(5));
    expect(readPaletteRecents().map((i) => i.id)).toEqual([5, 9, 8, 7, 6, 4, 3, 2].map((n) => `entry-c${n}`));
  });

  test.each([
    ["not JSON", "{oops"],
    ["not a list", JSON.stringify({ id: "entry-c1" })],
  ])("an unreadable value (%s) is an empty list and is replaced on the next jump", (_name, stored) => {
    localStorage.setItem(PALETTE_RECENTS_KEY, stored);
    expect(readPaletteRecents()).toEqual([]);
    rememberPaletteRecent(item(1));
    expect(readPaletteRecents()).toEqual([item(1)]);
  });

  test("broken items are skipped, good ones kept", () => {
    localStorage.setItem(PALETTE_RECENTS_KEY, JSON.stringify([{ id: "x", type: "room", label: "x", channelId: "x" }, 7, item(2)]));
    expect(readPaletteRecents()).toEqual([item(2)]);
  });

  test("recents stay in the community they were chosen in; older ones without a community count everywhere", () => {
    const home = activeCommunity().hostOrigin;
    localStorage.setItem(PALETTE_RECENTS_KEY, JSON.stringify([item(9)]));
    rememberPaletteRecent(item(1));
    const acme = registerAndActivateCommunity({ slug: "acme-recents" }).hostOrigin;
    for (let n = 2; n <= 9; n++) rememberPaletteRecent({ ...item(n), label: `#acme${n}`, subtitle: "acme only" });
    const table: [string, string[]][] = [
      // Acme's eight pushed the older one out of its own list only.
      [acme, [9, 8, 7, 6, 5, 4, 3, 2].map((n) => `entry-c${n}`)],
      [home, ["entry-c1", "entry-c9"]],
    ];
    for (const [origin, ids] of table) {
      switchCommunity(origin);
      expect([origin, readPaletteRecents().map((i) => i.id)]).toEqual([origin, ids]);
    }
    expect(readPaletteRecents().map((i) => i.label)).toEqual(["#c1", "#c9"]);
    expect(JSON.stringify(readPaletteRecents())).not.toContain("acme");
  });

  test("another community's recents are hidden; shown ones take the current label", () => {
    const current = [{ ...item(1), label: "#renamed" }, item(2)];
    const stored = [{ ...item(9), channelId: "other-community" }, item(1), item(2)];
    expect(visibleRecents(stored, current)).toEqual([{ ...item(1), label: "#renamed" }, item(2)]);
    expect(visibleRecents(stored, [])).toEqual([]);
  });
});

test.each([
  ["MacIntel", true],
  ["iPhone", true],
  ["Linux x86_64", false],
  ["Win32", false],
])("isApplePlatform(%j)", (platform, expected) => {
  expect(isApplePlatform(platform)).toBe(expected);
});

test.each([
  [{ key: "k", ctrlKey: true, metaKey: false }, true],
  [{ key: "K", ctrlKey: true, metaKey: false }, true],
  [{ key: "K", ctrlKey: false, metaKey: true }, true],
  [{ key: "k", ctrlKey: false, metaKey: false }, false],
  [{ key: "j", ctrlKey: true, metaKey: false }, false],
])("isPaletteShortcut %o", (event, expected) => {
  expect(isPaletteShortcut(event)).toBe(expected);
});
