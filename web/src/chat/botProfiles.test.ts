import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { activeCommunity, registerAndActivateCommunity, switchCommunity } from "../platform/communities";
import { clearBotDisplayNames, rememberBotDisplayName } from "./botNames";
import { BOT_PROFILES_KEY, applyBotProfile, botProfileFor, getBotProfiles, ownBotProfiles, saveBotProfile } from "./botProfiles";

const home = activeCommunity();
afterEach(() => switchCommunity(home.hostOrigin));

const entry = { id: "b-1", name: "scout", label: "Scout", kind: "bot" as const, subtitle: "Agent", about: "finds leads" };

describe("bot profile overrides", () => {
  beforeEach(() => clearBotDisplayNames());

  it.each(["not json", "[1,2]", '"text"', "null"])("unreadable content %j reads as none", (text) => {
    localStorage.setItem(BOT_PROFILES_KEY, text);
    expect({ ...getBotProfiles() }).toEqual({});
  });

  it("keeps text fields only, trimmed, and saving one bot keeps the others", () => {
    localStorage.setItem(BOT_PROFILES_KEY, JSON.stringify({ "b-1": { name: " Scout ", title: 3 }, "b-2": "junk" }));
    saveBotProfile("__proto__", { name: " Proto " });
    const kept = `{"b-1":{"name":"Scout"},"${home.host}::__proto__":{"name":"Proto"}}`;
    expect(localStorage.getItem(BOT_PROFILES_KEY)).toBe(kept);
    expect(getBotProfiles()["__proto__"]).toEqual({ name: "Proto" });
    expect(() => saveBotProfile(" ", { name: "x" })).toThrow(/bot's id/);
    expect(localStorage.getItem(BOT_PROFILES_KEY)).toBe(kept);
  });

  it("a save over unreadable content, or without storage, fails and leaves what is stored", () => {
    localStorage.setItem(BOT_PROFILES_KEY, "[1,2]");
    expect(() => saveBotProfile("b-1", { name: "Scout" })).toThrow("The bot profiles kept on this device cannot be read, so none was saved over them.");
    expect(localStorage.getItem(BOT_PROFILES_KEY)).toBe("[1,2]");
    try {
      vi.stubGlobal("localStorage", undefined);
      expect({ ...getBotProfiles() }).toEqual({});
      expect(() => saveBotProfile("b-1", { name: "Scout" })).toThrow("This window has no local storage to keep bot profiles in.");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("botProfileFor takes each field from the override when it is not empty", () => {
    saveBotProfile("b-1", { name: "Scout Two", title: "  ", description: "" });
    expect(botProfileFor("b-1", { name: "Scout", title: "Agent", description: "finds leads" })).toEqual({
      name: "Scout Two",
      title: "Agent",
      description: "finds leads",
    });
  });

  it.each<[string, { name?: string; title?: string; description?: string } | undefined, string | undefined, object]>([
    ["nothing set: the entry as it is", undefined, undefined, {}],
    ["the member's own name first", { name: "My Scout" }, "Shared Scout", { label: "My Scout" }],
    ["then the name the community shared", undefined, "Shared Scout", { label: "Shared Scout" }],
    ["an alias override gives way to the shared name", { name: "platform-bot" }, "Shared Scout", { label: "Shared Scout" }],
    ["an alias override over nothing else still shows", { name: "platform-bot" }, undefined, { label: "platform-bot" }],
    ["a 64-hex override gives way to the shared name", { name: "ab".repeat(32) }, "Shared Scout", { label: "Shared Scout" }],
    ["a 64-hex override over nothing else still shows", { name: "ab".repeat(32) }, undefined, { label: "ab".repeat(32) }],
    ["title and description replace subtitle and about", { title: "Researcher", description: "digs deep" }, undefined, { subtitle: "Researcher", about: "digs deep" }],
  ])("applyBotProfile: %s", (_case, override, shared, changed) => {
    if (override) saveBotProfile("b-1", override);
    if (shared) rememberBotDisplayName("scout", shared);
    expect(applyBotProfile(entry)).toEqual({ ...entry, ...changed });
  });

  it("are kept per community; an older entry under the bare id counts in every community", () => {
    localStorage.setItem(BOT_PROFILES_KEY, JSON.stringify({ "b-1": { name: "Old Scout", title: "Agent" } }));
    saveBotProfile("b-1", { name: "Home Scout" });
    expect(applyBotProfile(entry).label).toBe("Home Scout");
    expect(Object.keys(ownBotProfiles())).toEqual(["b-1"]);

    registerAndActivateCommunity({ slug: "acme" });
    // The other community sees the older bare entry, not the rename made at home.
    expect(applyBotProfile(entry)).toMatchObject({ label: "Old Scout", subtitle: "Agent" });
    expect({ ...ownBotProfiles() }).toEqual({});
    saveBotProfile("b-1", { name: "Acme Scout" });
    expect(applyBotProfile(entry).label).toBe("Acme Scout");

    switchCommunity(home.hostOrigin);
    expect(applyBotProfile(entry).label).toBe("Home Scout");
    const stored = JSON.parse(localStorage.getItem(BOT_PROFILES_KEY)!) as Record<string, unknown>;
    expect(Object.keys(stored).sort()).toEqual(["acme." + home.host, home.host].map((h) => `${h}::b-1`).concat("b-1").sort());
  });
});
