import { describe, expect, test, vi } from "vitest";
import {
  cachedRowsIfReady,
  isHistoricalMessage,
  memberProfileToPublish,
  mergeProfiles,
  randomChannelId,
} from "./relayHelpers";

const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("relay helpers", () => {
  test.each([
    [9, 10_500, true],
    [10, 10_500, false],
    [0, 500, false],
    [0, 1_000, true],
    [-5, 1_000, true],
    [Number.NaN, 1_000, true],
    [Number.POSITIVE_INFINITY, 1_000, true],
    [2e12, 2e12 + 999, false],
    [2e12, 2e12 + 1000, true],
  ])("isHistoricalMessage(createdAt %s, connectedAtMs %s) is %s", (createdAt, connectedAtMs, historical) => {
    expect(isHistoricalMessage({ createdAt, connectedAtMs, nowMs: 99e12 })).toBe(historical);
  });

  test("randomChannelId: the platform's UUID, else a v4 pattern of random digits", () => {
    expect(randomChannelId()).toMatch(V4);
    vi.stubGlobal("crypto", { getRandomValues: (a: Uint8Array) => a.fill(0xff) });
    try {
      expect(randomChannelId()).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  test("mergeProfiles prefers the relay's trimmed name and e-mail, then the settings', then 'You'", () => {
    const settings = { displayName: "  Ana ", title: "t", email: " a@x.test ", statusText: "", presence: "online" };
    expect(mergeProfiles(settings, null)).toEqual({ ...settings, displayName: "Ana", email: "a@x.test" });
    expect(mergeProfiles(settings, { displayName: " Bo ", email: "b@x.test" })).toMatchObject({ displayName: "Bo", email: "b@x.test" });
    expect(mergeProfiles({ ...settings, displayName: " ", email: "" }, { displayName: 7 })).toMatchObject({ displayName: "You", email: "" });
  });

  const active = { appStatus: "active", displayName: " Ana Lima ", email: " ana@x.test " };
  test.each([
    ["no own key", { selfPubkey: "", member: active, relayProfile: null }, null],
    ["member not active", { selfPubkey: "k", member: { ...active, appStatus: "invited" }, relayProfile: null }, null],
    ["relay has a name", { selfPubkey: "k", member: active, relayProfile: { name: "ana" } }, null],
    [
      "relay name is an identifier",
      { selfPubkey: "k", member: active, relayProfile: { displayName: "a".repeat(64) } },
      { display_name: "Ana Lima", name: "Ana Lima", nip05: "ana@x.test" },
    ],
    ["directory name is an identifier", { selfPubkey: "k", member: { ...active, displayName: "b".repeat(64) }, relayProfile: null }, null],
    ["directory name blank", { selfPubkey: "k", member: { ...active, displayName: "  " }, relayProfile: null }, null],
    ["no e-mail", { selfPubkey: "k", member: { appStatus: "active", displayName: "Bo" }, relayProfile: {} }, { display_name: "Bo", name: "Bo" }],
  ])("memberProfileToPublish: %s", (_name, input, expected) => {
    expect(memberProfileToPublish(input)).toEqual(expected);
  });

  test("cachedRowsIfReady copies the cache only when the window is ready", () => {
    const cached = [1, 2];
    const rows = cachedRowsIfReady({ cached, windowReady: true });
    expect(rows).toEqual([1, 2]);
    expect(rows).not.toBe(cached);
    expect(cachedRowsIfReady({ cached, windowReady: false })).toEqual([]);
    expect(cachedRowsIfReady({ cached: null, windowReady: true })).toEqual([]);
  });
});
