import { describe, expect, test } from "vitest";
import { clearNotifiedIds, notifiedIdsFor } from "./notifiedIds";
import {
  SEED_RELAY_CHANNEL_MAP_KEY,
  clearSeedRelayChannelMap,
  removeSeedRelayChannel,
  seedRelayChannel,
  setSeedRelayChannel,
} from "./seedRelayChannels";

describe("stores a community switch empties", () => {
  test("notified ids: one live set per key, '_anon' without one; clearing empties sets still held", () => {
    const mine = notifiedIdsFor("k1");
    mine.add("m1");
    expect(notifiedIdsFor("k1").has("m1")).toBe(true);
    expect(notifiedIdsFor("k2").size).toBe(0);
    notifiedIdsFor(null).add("m2");
    expect(notifiedIdsFor("").has("m2")).toBe(true);
    clearNotifiedIds();
    expect(mine.size).toBe(0);
    expect(notifiedIdsFor("k1").size).toBe(0);
    expect(notifiedIdsFor(undefined).size).toBe(0);
  });

  test("seed relay channel map: whole-object writes, unreadable values read as empty, cleared from storage", () => {
    setSeedRelayChannel("seed-general", "c1");
    setSeedRelayChannel("ostra", "c2");
    expect(JSON.parse(localStorage.getItem(SEED_RELAY_CHANNEL_MAP_KEY) ?? "")).toEqual({ "seed-general": "c1", ostra: "c2" });
    removeSeedRelayChannel("ostra");
    expect(seedRelayChannel("ostra")).toBeUndefined();
    expect(seedRelayChannel("toString")).toBeUndefined();
    clearSeedRelayChannelMap();
    expect(localStorage.getItem(SEED_RELAY_CHANNEL_MAP_KEY)).toBeNull();
    localStorage.setItem(SEED_RELAY_CHANNEL_MAP_KEY, "{not json");
    expect(seedRelayChannel("seed-general")).toBeUndefined();
    setSeedRelayChannel("seed-general", "c3");
    expect(seedRelayChannel("seed-general")).toBe("c3");
    localStorage.setItem(SEED_RELAY_CHANNEL_MAP_KEY, JSON.stringify({ a: 1, b: "c4" }));
    expect([seedRelayChannel("a"), seedRelayChannel("b")]).toEqual([undefined, "c4"]);
  });
});
