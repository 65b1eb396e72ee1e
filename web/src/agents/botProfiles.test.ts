import { beforeEach, describe, expect, it, vi } from "vitest";
import { clearBotDisplayNames, rememberBotDisplayName } from "./botNames";
import { BOT_PROFILES_KEY, applyBotProfile, botProfileFor, getBotProfiles, saveBotProfile } from "./botProfiles";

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
    expect(localStorage.getItem(BOT_PROFILES_KEY)).toBe('{"b-1":{"name":"Scout"},"__proto__":{"name":"Proto"}}');
    expect(getBotProfiles()["__proto__"]).toEqual({ name: "Proto" });
    expect(() => saveBotProfile(" ", { name: "x" })).toThrow(/bot's id/);
    expect(localStorage.getItem(BOT_PROFILES_KEY)).toBe('{"b-1":{"name":"Scout"},"__proto__":{"name":"Proto"}}');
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
    ["title and description replace subtitle and about", { title: "Researcher", description: "digs deep" }, undefined, { subtitle: "Researcher", about: "digs deep" }],
  ])("applyBotProfile: %s", (_case, override, shared, changed) => {
    if (override) saveBotProfile("b-1", override);
    if (shared) rememberBotDisplayName("scout", shared);
    expect(applyBotProfile(entry)).toEqual({ ...entry, ...changed });
  });
});
