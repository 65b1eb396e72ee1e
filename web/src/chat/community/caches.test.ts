import { beforeEach, describe, expect, test, vi } from "vitest";

type Keys = typeof import("./keys");
type Snapshots = typeof import("./snapshots");
type Rosters = typeof import("./rosterCache");

let keys: Keys;
let snaps: Snapshots;
let rosters: Rosters;
beforeEach(async () => {
  // The caches live in their modules for the page's lifetime: a fresh module per test.
  vi.resetModules();
  keys = await import("./keys");
  snaps = await import("./snapshots");
  rosters = await import("./rosterCache");
});

describe("host and session keys", () => {
  test.each([
    ["wss://A.Example.com/", "a.example.com"],
    ["https://a.example.com", "a.example.com"],
    ["  WSS://a.example.com:443/relay ", "a.example.com"],
    ["ws://a.example.com:80", "a.example.com"],
    ["ws://127.0.0.1:3000", "127.0.0.1:3000"],
    ["wss://a.example.com:8443", "a.example.com:8443"],
    ["http://[::1]:3000/", "[::1]:3000"],
    ["", null],
    ["   ", null],
    ["not a url", null],
    ["a.example.com", null],
  ])("tenantHostKey(%j) = %j", (url, key) => {
    expect(keys.tenantHostKey(url)).toBe(key);
  });

  test.each([
    [" ABCD ", "wss://A.example.com/", "abcd::a.example.com"],
    ["abcd", "https://a.example.com", "abcd::a.example.com"],
    ["", "wss://a.example.com", null],
    [null, "wss://a.example.com", null],
    ["abcd", "", null],
    ["abcd", "::", null],
  ])("communitySessionKey(%j, %j) = %j", (pubkey, url, key) => {
    expect(keys.communitySessionKey(pubkey, url)).toBe(key);
  });

  test.each([
    ["wss://a.example.com/", "https://A.EXAMPLE.COM", true, false],
    ["wss://a.example.com", "wss://b.example.com", false, true],
    ["wss://a.example.com", "", false, false],
    ["", "", false, false],
    ["nonsense", "wss://a.example.com", false, false],
  ])("sameTenantHost / isRelayBoundElsewhere of %j and %j", (a, b, same, elsewhere) => {
    expect(keys.sameTenantHost(a, b)).toBe(same);
    expect(keys.isRelayBoundElsewhere(a, b)).toBe(elsewhere);
  });
});

const snapshot = (sessionKey: string) => ({
  sessionKey,
  channels: [{ id: "c1", name: "general", visibility: "open" as const }],
  channelMembers: new Map([["c1", new Set(["k1"])]]),
  communityMembers: new Set(["k1"]),
  messagesByChannel: new Map([["c1", [{ id: "m1", channelId: "c1", pubkey: "k1", content: "hi", createdAt: 1, tags: [] }]]]),
  reactionsByChannel: new Map(),
  userProfiles: new Map([["k1", { name: "Ann" }]]),
  presenceByPubkey: new Map(),
  activeChannelId: "c1",
});

describe("session snapshots", () => {
  test("what goes in and what comes out are copies at every depth", () => {
    const original = snapshot("k::a.example.com");
    snaps.putCommunitySnapshot(original as never);
    original.channels[0]!.name = "changed";
    original.channelMembers.get("c1")!.add("k2");
    original.messagesByChannel.get("c1")!.push({ id: "m2" } as never);

    const first = snaps.getCommunitySnapshot("k::a.example.com")!;
    expect(first.channels[0]!.name).toBe("general");
    expect([...first.channelMembers.get("c1")!]).toEqual(["k1"]);
    expect(first.messagesByChannel.get("c1")).toHaveLength(1);

    first.communityMembers.add("k9");
    (first.userProfiles.get("k1") as { name: string }).name = "Bob";
    const second = snaps.getCommunitySnapshot("k::a.example.com")!;
    expect([...second.communityMembers]).toEqual(["k1"]);
    expect(second.userProfiles.get("k1")).toEqual({ name: "Ann" });
  });

  test("missing key or entry is null; rows are channels or member lists", () => {
    expect(snaps.getCommunitySnapshot(null)).toBeNull();
    expect(snaps.getCommunitySnapshot("k::b.example.com")).toBeNull();
    expect(snaps.hasRelayRows(null)).toBe(false);
    expect(snaps.hasRelayRows({ channels: [], channelMembers: new Map() })).toBe(false);
    expect(snaps.hasRelayRows({ channels: [], channelMembers: new Map([["c", new Set<string>()]]) })).toBe(true);
    expect(snaps.hasRelayRows(snapshot("x") as never)).toBe(true);
  });
});

describe("roster cache", () => {
  test("rows are copied both ways; a missing key stores and finds nothing", () => {
    const rows = [{ pubkey: "k1", displayName: "Ann" }];
    rosters.storeRosterRows("k1::a.example.com", rows);
    rows[0]!.displayName = "changed";
    const got = rosters.getCachedRoster("k1::a.example.com")!;
    expect(got).toEqual([{ pubkey: "k1", displayName: "Ann" }]);
    got[0]!.displayName = "again";
    expect(rosters.getCachedRoster("k1::a.example.com")![0]!.displayName).toBe("Ann");
    rosters.storeRosterRows(null, rows);
    expect(rosters.getCachedRoster(null)).toBeNull();
  });

  test("by host: the key last in insertion order wins, even when another was written more recently", () => {
    rosters.storeRosterRows("k1::a.example.com", [{ pubkey: "first" }]);
    rosters.storeRosterRows("k2::a.example.com", [{ pubkey: "second" }]);
    rosters.storeRosterRows("k3::b.example.com", [{ pubkey: "other" }]);
    rosters.storeRosterRows("k1::a.example.com", [{ pubkey: "first, rewritten" }]);
    expect(rosters.getCachedRosterForHost("https://A.example.com/")).toEqual([{ pubkey: "second" }]);
    expect(rosters.getCachedRosterForHost("wss://b.example.com")).toEqual([{ pubkey: "other" }]);
    expect(rosters.getCachedRosterForHost("wss://c.example.com")).toBeNull();
    expect(rosters.getCachedRosterForHost("")).toBeNull();
    // Another host whose key merely ends the same way is not the host.
    rosters.storeRosterRows("k4::xa.example.com", [{ pubkey: "x" }]);
    expect(rosters.getCachedRosterForHost("wss://a.example.com")).toEqual([{ pubkey: "second" }]);
  });
});
