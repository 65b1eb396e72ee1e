import { afterEach, describe, expect, test, vi } from "vitest";
import { activeCommunity, registerAndActivateCommunity, switchCommunity } from "../platform/communities";
import {
  allSidebarSeedAndLocalEntries,
  createLocalChannel,
  findLocalChannel,
  findSeedEntry,
  readCreateChannelDraft,
  readLocalChannels,
  saveCreateChannelDraft,
  shouldShowSeedEntries,
  updateLocalChannel,
} from "./localChannels";

const KEY = "platform-local-channels";
const DRAFT = "platform-create-channel-draft";

afterEach(() => {
  vi.useRealTimers();
});

describe("local channels", () => {
  test("a channel made offline: slug, id, entry, stored", () => {
    vi.useFakeTimers({ now: 1_700_000_000_123 });
    const entry = createLocalChannel("  Launch  Week ", "private");
    expect(entry).toEqual({
      id: "local-launch-week-1700000000123",
      name: "launch-week",
      label: "launch-week",
      kind: "stream",
      visibility: "private",
      channelType: "group",
      about: "Private channel",
      hostOrigin: activeCommunity().hostOrigin,
    });
    expect(createLocalChannel("ideas", "open").about).toBe("Open channel");
    expect(readLocalChannels().map((e) => e.name)).toEqual(["launch-week", "ideas"]);
    expect(findLocalChannel(entry.id)).toEqual(entry);
    expect(findLocalChannel("local-nothing-1")).toBeUndefined();
    expect(() => createLocalChannel("   ", "open")).toThrow("Enter a channel name.");
    expect(readLocalChannels()).toHaveLength(2);
  });

  test("update: a blank label keeps the old one; subtitle and about when given; unknown ids are refused", () => {
    const entry = createLocalChannel("ideas", "open");
    expect(updateLocalChannel(entry.id, { label: "  ", about: " Plans " })).toBe(true);
    expect(findLocalChannel(entry.id)).toMatchObject({ label: "ideas", about: "Plans" });
    expect(updateLocalChannel(entry.id, { label: " Big ideas ", subtitle: " soon " })).toBe(true);
    expect(findLocalChannel(entry.id)).toMatchObject({ label: "Big ideas", subtitle: "soon", about: "Plans" });
    expect(updateLocalChannel("local-nothing-1", { label: "x" })).toBe(false);
  });

  test.each([
    ["not JSON", "{oops"],
    ["not a list", '{"id":"x"}'],
  ])("unreadable storage (%s) reads as none and is replaced by the next creation", (_, text) => {
    localStorage.setItem(KEY, text);
    expect(readLocalChannels()).toEqual([]);
    createLocalChannel("fresh", "open");
    expect(JSON.parse(localStorage.getItem(KEY) ?? "[]")).toHaveLength(1);
  });

  test("a store that refuses the write, or none at all, fails the creation and keeps what was stored", () => {
    const kept = createLocalChannel("kept", "open");
    const stored = localStorage.getItem(KEY);
    const full = new DOMException("quota exceeded", "QuotaExceededError");
    const real = localStorage;
    const refusing = {
      getItem: (key: string) => real.getItem(key),
      setItem: () => {
        throw full;
      },
    };
    try {
      vi.stubGlobal("localStorage", refusing);
      expect(() => createLocalChannel("lost", "open")).toThrow(full);
      expect(() => saveCreateChannelDraft("draft", "open")).toThrow(full);
      vi.stubGlobal("localStorage", undefined);
      expect(() => createLocalChannel("lost", "open")).toThrow("This window has no local storage to keep channels in.");
    } finally {
      vi.unstubAllGlobals();
    }
    expect(localStorage.getItem(KEY)).toBe(stored);
    expect(readLocalChannels()).toEqual([kept]);
  });

  test("entries that are not channels are skipped; repeated ids are listed once", () => {
    const channel = { id: "local-a-1", name: "a", label: "a", kind: "stream", visibility: "open", channelType: "group", about: "Open channel" };
    localStorage.setItem(KEY, JSON.stringify([channel, 5, null, { name: "no id" }, { ...channel, label: "again" }]));
    expect(readLocalChannels()).toHaveLength(2);
    expect(allSidebarSeedAndLocalEntries()).toEqual([channel]);
  });

  test("a channel belongs to the community it was made in; one stored without a community shows everywhere", () => {
    const older = { id: "local-old-1", name: "old", label: "old", kind: "stream", visibility: "open", channelType: "group", about: "Open channel" };
    localStorage.setItem(KEY, JSON.stringify([older]));
    const home = activeCommunity().hostOrigin;
    const here = createLocalChannel("here", "open");
    const acme = registerAndActivateCommunity({ slug: "acme" });
    const there = createLocalChannel("there", "open");
    expect(readLocalChannels().map((e) => e.id)).toEqual([older.id, there.id]);
    expect(findLocalChannel(here.id)).toBeUndefined();
    expect(updateLocalChannel(here.id, { label: "moved" })).toBe(false);
    switchCommunity(home);
    expect(allSidebarSeedAndLocalEntries().map((e) => e.id)).toEqual([older.id, here.id]);
    expect(findLocalChannel(there.id)).toBeUndefined();
    expect(there.hostOrigin).toBe(acme.hostOrigin);
  });

  test("the demo seed is off", () => {
    expect(findSeedEntry("seed-general")).toBeUndefined();
    const show = (connected: boolean, hasLiveConversations: boolean, seedEnabled = false) =>
      shouldShowSeedEntries({ connected, hasLiveConversations, seedEnabled });
    expect([show(false, false), show(true, false), show(false, true), show(true, true, true)]).toEqual([true, false, false, true]);
  });
});

describe("create-channel draft", () => {
  test("saved and read back; the default when absent or unreadable", () => {
    expect(readCreateChannelDraft()).toEqual({ name: "", visibility: "open" });
    saveCreateChannelDraft("launch", "private");
    expect(readCreateChannelDraft()).toEqual({ name: "launch", visibility: "private" });
    for (const text of ["{oops", "null", '"text"']) {
      localStorage.setItem(DRAFT, text);
      expect(readCreateChannelDraft()).toEqual({ name: "", visibility: "open" });
    }
    localStorage.setItem(DRAFT, JSON.stringify({ name: 3, visibility: "secret" }));
    expect(readCreateChannelDraft()).toEqual({ name: "", visibility: "open" });
  });
});
