import { describe, expect, test } from "vitest";
import { shownThreadLayout, threadLayoutChange } from "./appearanceRules";
import { relayStatusClass, relayStatusLabel } from "./fixedData";
import { notificationMuteTargets } from "./muteTargets";
import { SETTINGS_NAV_ITEMS, SETTINGS_SECTION_TITLES, settingsNavGroups, settingsNavLabel, settingsSectionOf } from "./navigation";
import { mockMember, nextCustomEmojiShortcode, withMuted } from "./sectionRules";
import { SETTINGS_SECTIONS } from "../../platform/settings";

describe("navigation", () => {
  test("four groups in order; every section has one item and a title; developer ends App only in developer mode", () => {
    expect(settingsNavGroups().map((g) => g.label)).toEqual(["Personal", "Communities", "Bot", "App"]);
    expect([...SETTINGS_NAV_ITEMS.map((i) => i.id)].sort()).toEqual([...SETTINGS_SECTIONS].sort());
    expect(Object.keys(SETTINGS_SECTION_TITLES).sort()).toEqual([...SETTINGS_SECTIONS].sort());
    expect(settingsNavGroups(true).at(-1)!.items.at(-1)!.id).toBe("developer");
    expect(settingsNavGroups(false).flatMap((g) => g.items).some((i) => i.id === "developer")).toBe(false);
    expect(settingsNavLabel({ id: "experimental", label: "Experimental" })).toBe("Sidebar");
  });

  test.each([
    [undefined, "profile"],
    [null, "profile"],
    ["", "profile"],
    ["Appearance", "profile"],
    ["nope", "profile"],
    ["bot-preview", "bot-preview"],
  ])("section %j opens %s", (given, shown) => {
    expect(settingsSectionOf(given)).toBe(shown);
  });
});

describe("thread layout", () => {
  test.each([
    { threadLayout: "comfortable", conversationDensity: "compact", shown: "compact" },
    { threadLayout: "compact", conversationDensity: "comfortable", shown: "compact" },
    { threadLayout: "comfortable", conversationDensity: "spacious", shown: "comfortable" },
    { threadLayout: "wide", conversationDensity: "comfortable", shown: "comfortable" },
  ] as const)("stored $threadLayout with density $conversationDensity shows $shown", ({ shown, ...stored }) => {
    expect(shownThreadLayout(stored)).toBe(shown);
  });

  test("a choice sets both keys", () => {
    expect(threadLayoutChange("comfortable")).toEqual({ threadLayout: "comfortable", conversationDensity: "comfortable" });
    expect(threadLayoutChange("compact")).toEqual({ threadLayout: "compact", conversationDensity: "compact" });
  });
});

describe("write rules", () => {
  test.each([
    { ids: [], muted: true, result: ["c1"] },
    { ids: ["c1", "c2", "c1"], muted: true, result: ["c2", "c1"] },
    { ids: ["c1", "c2", "c1"], muted: false, result: ["c2"] },
    { ids: ["c2", "c2"], muted: false, result: ["c2"] },
  ])("mute c1 = $muted over $ids", ({ ids, muted, result }) => {
    expect(withMuted(ids, "c1", muted)).toEqual(result);
  });

  const emoji = (...codes: string[]) => codes.map((shortcode) => ({ shortcode, emoji: "x" }));
  test.each([
    { entries: emoji(), next: "custom-1" },
    { entries: emoji("ship", "brain"), next: "custom-3" },
    // Three added, the first removed: count + 1 is "custom-3", which is taken.
    { entries: emoji("custom-2", "custom-3"), next: "custom-4" },
    { entries: emoji("custom-2", "custom-3", "custom-4"), next: "custom-5" },
    { entries: emoji("custom-3", "a"), next: "custom-4" },
  ])("after $entries the new shortcode is $next", ({ entries, next }) => {
    expect(nextCustomEmojiShortcode(entries)).toBe(next);
  });

  test("a mock member needs a name", () => {
    expect(mockMember("  Ada  ", 42)).toEqual({ id: "member-42", name: "Ada", role: "Member" });
    expect(mockMember("   ")).toBeNull();
  });
});

describe("relay state and mute targets", () => {
  test.each([
    ["connected", undefined, "Connected", "text-emerald-500"],
    ["connecting", undefined, "Connecting…", "text-amber-500"],
    ["authenticating", undefined, "Authenticating…", "text-amber-500"],
    ["error", "auth refused", "Error — auth refused", "text-destructive"],
    ["error", "", "Error", "text-destructive"],
    ["disconnected", undefined, "Disconnected", "text-muted-foreground"],
    ["weird", "x", "Disconnected", "text-muted-foreground"],
  ])("%s (%j): %s", (state, detail, label, colour) => {
    expect(relayStatusLabel(state, detail)).toBe(label);
    expect(relayStatusClass(state)).toBe(colour);
  });

  test("channels as #name or DM · label, then the built-in agent's two ids", () => {
    const labels: Record<string, string> = { d1: "Bob" };
    const targets = notificationMuteTargets(
      [
        { id: "g1", name: "general", channelType: "group" },
        { id: "d1", name: "dm", channelType: "dm" },
        { id: "d2", name: "dm" },
        { id: "d3", name: "chat-with-cy", channelType: "dm" },
      ],
      (id) => labels[id],
    );
    expect(targets).toEqual([
      { id: "g1", label: "#general", kind: "channel" },
      { id: "d1", label: "DM · Bob", kind: "channel" },
      { id: "d2", label: "DM · dm", kind: "channel" },
      { id: "d3", label: "DM · chat-with-cy", kind: "channel" },
      { id: "zezi-voz", label: "Ostra", kind: "bot" },
      { id: "platform-bot", label: "Ostra", kind: "bot" },
    ]);
  });
});
