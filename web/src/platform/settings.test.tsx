import { beforeEach, describe, expect, test, vi } from "vitest";
import { act, render, renderHook, screen } from "@testing-library/react";
import {
  SETTINGS_KEY,
  clampGlassOpacity,
  defaultSettings,
  effectiveAppearance,
  getSettings,
  normalizeAppearance,
  resetSettingsCache,
  saveSettings,
  subscribeSettings,
  updateSettings,
  useSettings,
  useUpdateSettings,
  type AppSettings,
} from "./settings";

beforeEach(() => resetSettingsCache());

/** Stores `value` (JSON unless it is already text) and loads it as a fresh page would. */
function loadStored(value: unknown): AppSettings {
  localStorage.setItem(SETTINGS_KEY, typeof value === "string" ? value : JSON.stringify(value));
  resetSettingsCache();
  return getSettings();
}

/** Local storage whose `method` throws `error`, until the returned function is called. */
function refuseStorage(method: "getItem" | "setItem", error: Error): () => void {
  const real = window.localStorage;
  const refusing = new Proxy(real, {
    get: (target, key) =>
      key === method
        ? () => {
            throw error;
          }
        : (Reflect.get(target, key) as unknown),
  });
  const spy = vi.spyOn(window, "localStorage", "get").mockReturnValue(refusing);
  return () => spy.mockRestore();
}

describe("loading the stored settings", () => {
  test("empty storage gives the defaults, written in key order", () => {
    const settings = getSettings();
    expect(settings).toEqual(defaultSettings());
    const stored = localStorage.getItem(SETTINGS_KEY);
    expect(stored).toBe(JSON.stringify(defaultSettings()));
    expect(Object.keys(JSON.parse(stored!))).toEqual([
      "profile", "appearance", "appearanceByHost", "notifications", "voice", "customEmoji", "localArchive",
      "hostedCommunities", "communityMembers", "agents", "mobile", "developerRole", "computerDeskSource",
    ]);
    expect(settings.communityMembers.map((m) => m.role)).toEqual(["Owner", "Member", "Admin", "Bot"]);
  });

  test.each(["{not json", "null", "[1,2]", '"text"'])("unreadable text %s gives the defaults and stays unwritten", (text) => {
    expect(loadStored(text)).toEqual(defaultSettings());
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(text);
  });

  test("a refused storage gives the defaults without stopping the page or writing over what is stored", () => {
    localStorage.setItem(SETTINGS_KEY, '{"developerRole":"sales"}');
    const allow = refuseStorage("getItem", new DOMException("denied", "SecurityError"));
    expect(getSettings()).toEqual(defaultSettings());
    allow();
    expect(localStorage.getItem(SETTINGS_KEY)).toBe('{"developerRole":"sales"}');
  });

  test("without any storage the defaults load and an update is refused, the record staying as it was", () => {
    try {
      vi.stubGlobal("localStorage", undefined);
      expect(getSettings()).toEqual(defaultSettings());
      expect(() => updateSettings({ developerRole: "support" })).toThrow("This window has no local storage to keep settings in.");
      expect(getSettings().developerRole).toBe(defaultSettings().developerRole);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  test("a merged record is not written back until the next update", () => {
    const text = JSON.stringify({ profile: { displayName: "Ana" } });
    expect(loadStored(text).profile).toEqual({ ...defaultSettings().profile, displayName: "Ana" });
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(text);
    updateSettings({ developerRole: "sales" });
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!)).toEqual({
      ...defaultSettings(),
      profile: { ...defaultSettings().profile, displayName: "Ana" },
      developerRole: "sales",
    });
  });

  test.each([
    { stored: 12, loaded: 30 },
    { stored: 95, loaded: 90 },
    { stored: 55.5, loaded: 56 },
    { stored: "50", loaded: 40 },
    { stored: null, loaded: 40 },
    { stored: Number.NaN, loaded: 40 },
  ])("glass opacity $stored loads as $loaded", ({ stored, loaded }) => {
    expect(clampGlassOpacity(stored)).toBe(loaded);
    expect(loadStored({ appearance: { glassOpacity: stored } }).appearance.glassOpacity).toBe(loaded);
  });

  test.each([
    { stored: { threadLayout: "compact" }, density: "compact", layout: "compact" },
    { stored: { conversationDensity: "spacious" }, density: "spacious", layout: "comfortable" },
    { stored: { conversationDensity: "compact" }, density: "compact", layout: "compact" },
    { stored: { conversationDensity: "dense", threadLayout: "compact" }, density: "comfortable", layout: "compact" },
    { stored: { threadLayout: "cosy" }, density: "comfortable", layout: "cosy" },
    { stored: {}, density: "comfortable", layout: "comfortable" },
  ])("density and thread layout from $stored", ({ stored, density, layout }) => {
    const appearance = normalizeAppearance(stored);
    expect([appearance.conversationDensity, appearance.threadLayout]).toEqual([density, layout]);
  });

  test("the other appearance keys fall back to their allowed values", () => {
    expect(
      normalizeAppearance({
        theme: "ocean",
        fontSize: "huge",
        linkPreviewStyle: "rich",
        prominentActiveTab: "yes",
        appearanceScope: "everywhere",
        accentColor: 7,
      }),
    ).toEqual({ ...defaultSettings().appearance, theme: "ocean", linkPreviewStyle: "rich" });
    expect(normalizeAppearance(undefined)).toEqual(defaultSettings().appearance);
  });

  test("stored voice devices are replaced by the browser's own on every load", () => {
    const voice = { inputDevice: "mic-7", outputDevice: "headset", muteWhileViewing: false };
    expect(loadStored({ voice }).voice).toEqual({
      inputDevice: "browser-default",
      outputDevice: "browser-default",
      muteWhileViewing: false,
    });
  });

  test.each([
    { stored: "local", loaded: "local" },
    { stored: "host-pool", loaded: "host-pool" },
    { stored: "cloud", loaded: "host-pool" },
    { stored: undefined, loaded: "host-pool" },
  ])("computer desk source $stored loads as $loaded", ({ stored, loaded }) => {
    expect(loadStored({ computerDeskSource: stored }).computerDeskSource).toBe(loaded);
  });

  test("values of the wrong type read as their defaults; lists are taken whole; unknown keys stay", () => {
    const defaults = defaultSettings();
    const emoji = [{ shortcode: "wave", emoji: "👋" }];
    const loaded = loadStored({
      profile: { displayName: 5, title: "Captain", pronouns: "they" },
      appearanceByHost: ["not", "a", "map"],
      notifications: {
        desktopEnabled: false,
        homeBadge: "no",
        mutedChannelIds: ["c1", 2, "c3"],
        mutedBotIds: "b1",
        quietHours: { enabled: true, start: 2200 },
        sounds: "loud",
      },
      customEmoji: emoji,
      hostedCommunities: "tavrin",
      agents: [],
      localArchive: { lastExportAt: { when: "today" } },
      mobile: 12,
      developerRole: 3,
      laterKey: { kept: true },
    });
    expect(loaded).toEqual({
      ...defaults,
      profile: { ...defaults.profile, title: "Captain", pronouns: "they" },
      notifications: {
        ...defaults.notifications,
        desktopEnabled: false,
        mutedChannelIds: ["c1", "c3"],
        quietHours: { ...defaults.notifications.quietHours, enabled: true },
      },
      customEmoji: emoji,
      agents: [],
      laterKey: { kept: true },
    });
  });
});

describe("saving and updating", () => {
  test("an update replaces top-level keys shallowly and completes what it replaced", () => {
    updateSettings({
      notifications: { ...defaultSettings().notifications, desktopEnabled: false, mutedChannelIds: ["c1"] },
    });
    const next = updateSettings({ notifications: { homeBadge: false } as AppSettings["notifications"] });
    // The earlier choices are gone with the record they were in, but no nested key is missing.
    expect(next.notifications).toEqual({ ...defaultSettings().notifications, homeBadge: false });
    expect(getSettings()).toBe(next);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!).notifications.quietHours).toEqual({
      enabled: false,
      start: "22:00",
      end: "08:00",
    });
  });

  test("an update normalises the appearance and keeps the voice devices just chosen; a reload resets them", () => {
    const next = updateSettings({
      appearance: { glassOpacity: 120, threadLayout: "compact" } as AppSettings["appearance"],
      voice: { inputDevice: "mic-7", outputDevice: "headset" } as AppSettings["voice"],
    });
    expect(next.appearance).toEqual({
      ...defaultSettings().appearance,
      glassOpacity: 90,
      threadLayout: "compact",
      conversationDensity: "compact",
    });
    expect(next.voice).toEqual({ inputDevice: "mic-7", outputDevice: "headset", muteWhileViewing: true });
    resetSettingsCache();
    expect(getSettings().voice.inputDevice).toBe("browser-default");
  });

  test("saving calls every listener after the cache is replaced; a refused write throws and changes nothing", () => {
    const seen: string[] = [];
    const stop = subscribeSettings(() => seen.push(getSettings().developerRole));
    saveSettings({ ...getSettings(), developerRole: "sales" });
    const allow = refuseStorage("setItem", new DOMException("full", "QuotaExceededError"));
    expect(() => updateSettings({ developerRole: "support" })).toThrow("full");
    allow();
    expect(getSettings().developerRole).toBe("sales");
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!).developerRole).toBe("sales");
    updateSettings({ developerRole: "admin" });
    stop();
    updateSettings({ developerRole: "support" });
    expect(seen).toEqual(["sales", "admin"]);
  });
});

describe("settings hooks", () => {
  test("useSettings renders only when the record's text changes and hands out a fresh copy", () => {
    let renders = 0;
    let seen: AppSettings | undefined;
    function Probe() {
      renders += 1;
      seen = useSettings();
      return <p data-testid="role">{seen.developerRole}</p>;
    }
    render(<Probe />);
    expect(seen).toEqual(getSettings());
    expect(seen).not.toBe(getSettings());
    act(() => saveSettings(JSON.parse(JSON.stringify(getSettings())) as AppSettings));
    expect(renders).toBe(1);
    act(() => {
      updateSettings({ developerRole: "support" });
    });
    expect(screen.getByTestId("role").textContent).toBe("support");
    expect(renders).toBe(2);
  });

  test("useUpdateSettings is stable and takes a partial or a function of the current record", () => {
    const { result, rerender } = renderHook(() => useUpdateSettings());
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
    first({ developerRole: "sales" });
    const next = first((current) => ({ agents: [...current.agents, { id: "x", name: current.developerRole, enabled: false }] }));
    expect(next.agents.map((a) => a.name)).toEqual(["Ostra", "sales"]);
    expect(getSettings()).toBe(next);
  });
});

describe("effectiveAppearance", () => {
  const origin = "https://morvale.tavrin.chat";
  const withScope = (scope: "device" | "community"): AppSettings => {
    const base = defaultSettings();
    return {
      ...base,
      appearance: { ...base.appearance, appearanceScope: scope, theme: "kavel" },
      appearanceByHost: { [origin]: { theme: "ocean", glassOpacity: 300 } },
    };
  };

  test.each([
    { name: "device scope ignores the community entry", scope: "device", host: origin, theme: "kavel", glass: 40 },
    { name: "community scope lays the entry over", scope: "community", host: origin, theme: "ocean", glass: 90 },
    { name: "community scope without an entry", scope: "community", host: "https://other.test", theme: "kavel", glass: 40 },
    { name: "community scope without an origin", scope: "community", host: null, theme: "kavel", glass: 40 },
  ] as const)("$name", ({ scope, host, theme, glass }) => {
    const appearance = effectiveAppearance(withScope(scope), host);
    expect([appearance.theme, appearance.glassOpacity]).toEqual([theme, glass]);
  });
});
