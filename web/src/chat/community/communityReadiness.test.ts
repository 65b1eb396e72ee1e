import { beforeEach, describe, expect, test, vi } from "vitest";

type Readiness = typeof import("./communityReadiness");
let r: Readiness;
let rosters: typeof import("./rosterCache");
let snaps: typeof import("./snapshots");
beforeEach(async () => {
  vi.resetModules();
  r = await import("./communityReadiness");
  rosters = await import("./rosterCache");
  snaps = await import("./snapshots");
});

const A = "wss://a.example.com";
const B = "wss://b.example.com";
const KEY_A = "me::a.example.com";

describe("roster readiness", () => {
  test("local tenant always; remote: live rows, then this member's cache, then the host's (an empty list counts)", () => {
    const base = { sessionKey: KEY_A, tenantUrl: A, roster: null, remoteTenant: true };
    expect(r.isRosterReadyForHost({ ...base, remoteTenant: false })).toBe(true);
    expect(r.isRosterReadyForHost(base)).toBe(false);
    expect(r.isRosterReadyForHost({ ...base, roster: [] })).toBe(true);
    rosters.storeRosterRows("someone-else::a.example.com", []);
    expect(r.isRosterReadyForHost({ ...base, sessionKey: null })).toBe(true);
    expect(r.isRosterReadyForHost({ ...base, tenantUrl: B, sessionKey: "me::b.example.com" })).toBe(false);
    rosters.storeRosterRows("me::b.example.com", [{ pubkey: "x" }]);
    expect(r.isRosterReadyForHost({ ...base, tenantUrl: B, sessionKey: "me::b.example.com" })).toBe(true);
  });
});

describe("channel, live readiness and masking", () => {
  test("channels: only when bound to the active host; while loading only with the session's snapshot rows", () => {
    const base = { sessionKey: KEY_A, activeUrl: A, boundUrl: A, channelsLoading: false };
    expect(r.areChannelsReadyForHost(base)).toBe(true);
    expect(r.areChannelsReadyForHost({ ...base, boundUrl: B })).toBe(false);
    expect(r.areChannelsReadyForHost({ ...base, boundUrl: null })).toBe(false);
    expect(r.areChannelsReadyForHost({ ...base, channelsLoading: true })).toBe(false);
    snaps.putCommunitySnapshot({
      sessionKey: KEY_A,
      channels: [{ id: "c", name: "general" }],
      channelMembers: new Map(),
      communityMembers: new Set(),
      messagesByChannel: new Map(),
      reactionsByChannel: new Map(),
      userProfiles: new Map(),
      presenceByPubkey: new Map(),
      activeChannelId: null,
    });
    expect(r.areChannelsReadyForHost({ ...base, channelsLoading: true })).toBe(true);
    expect(r.areChannelsReadyForHost({ ...base, channelsLoading: true, sessionKey: "me::b.example.com", activeUrl: B, boundUrl: B })).toBe(false);
  });

  test.each([
    [{}, true],
    [{ identitySettled: false }, false],
    [{ boundUrl: B }, false],
    [{ boundUrl: "" }, false],
    [{ rosterReady: false }, false],
    [{ channelsReady: false }, false],
  ])("isLiveReadyForHost with %j is %j", (change, ready) => {
    const base = { activeUrl: A, boundUrl: A, identitySettled: true, rosterReady: true, channelsReady: true };
    expect(r.isLiveReadyForHost({ ...base, ...change })).toBe(ready);
  });

  test.each([
    // A relay still bound to the previous community masks even with everything else ready.
    [{ boundUrl: B, liveReady: true, hasLastGood: true }, true],
    [{ boundUrl: A, liveReady: true, hasLastGood: false }, false],
    [{ boundUrl: A, liveReady: false, hasLastGood: true }, false],
    [{ boundUrl: A, liveReady: false, hasLastGood: false }, true],
    [{ boundUrl: "", liveReady: false, hasLastGood: true }, false],
    [{ boundUrl: null, liveReady: false, hasLastGood: false }, true],
  ])("shouldMaskConversations with %j is %j", (change, masked) => {
    expect(r.shouldMaskConversations({ activeUrl: A, ...change })).toBe(masked);
  });
});

describe("cache policy on a session change", () => {
  test.each([
    // previous, next, live rows, settled cached rows
    [null, null, false, false, "hold"],
    [null, null, true, true, "hold"],
    // From a known session to none: the rows held are the old community's.
    [KEY_A, null, true, false, "reset"],
    [KEY_A, null, true, true, "reset"],
    [KEY_A, KEY_A, true, false, "hold"],
    [KEY_A, KEY_A, false, true, "restore"],
    [KEY_A, KEY_A, false, false, "reset"],
    [KEY_A, "me::b.example.com", true, true, "restore"],
    [KEY_A, "me::b.example.com", true, false, "reset"],
    [null, KEY_A, false, true, "restore"],
  ] as const)("%j → %j (live %j, cached %j): %j", (previousSessionKey, nextSessionKey, hasLiveRows, hasSettledCachedRows, policy) => {
    expect(r.communityCachePolicy({ previousSessionKey, nextSessionKey, hasLiveRows, hasSettledCachedRows })).toBe(policy);
  });
});
