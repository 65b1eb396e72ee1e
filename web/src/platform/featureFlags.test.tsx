import { describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import {
  FEATURE_MANIFEST,
  FEATURE_OVERRIDES_KEY,
  FeatureGate,
  INVALID_MANIFEST_WARNING,
  isRailModuleActive,
  parseTenantFeatureDefaults,
  readFeatureManifest,
  readFeatureOverrides,
  resolveFeatureEnabled,
  setFeatureOverride,
  useFeatureEnabled,
  useFeatureToggle,
  visibleRailModules,
} from "./featureFlags";

const storeOverrides = (value: unknown) =>
  localStorage.setItem(FEATURE_OVERRIDES_KEY, typeof value === "string" ? value : JSON.stringify(value));

describe("the feature manifest", () => {
  test("the compiled-in manifest has its twelve features and names the overrides key", () => {
    expect(FEATURE_MANIFEST.features.map((f) => [f.id, f.defaultEnabled])).toEqual([
      ["inbox", true], ["agents", true], ["workflows", false], ["projects", true], ["pulse", true],
      ["nativeSales", false], ["aiChat", true], ["builder", false], ["boards", false], ["studio", false],
      ["forums", true], ["computer", false],
    ]);
    expect(FEATURE_MANIFEST.features.every((f) => f.platforms.join() === "desktop")).toBe(true);
    expect(FEATURE_OVERRIDES_KEY).toBe("platform-feature-overrides-v1");
  });

  test.each([null, [], "text", { version: 2 }, { features: "inbox" }])("an invalid manifest %j warns and is empty", (raw) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(readFeatureManifest(raw)).toEqual({ version: 1, features: [] });
    expect(warn).toHaveBeenCalledWith(INVALID_MANIFEST_WARNING);
  });
});

describe("resolving a feature", () => {
  test("computer: on by the tenants' default, off by an override, back without it", () => {
    expect(resolveFeatureEnabled("computer")).toBe(true);
    storeOverrides({ computer: false });
    expect(resolveFeatureEnabled("computer")).toBe(false);
    localStorage.removeItem(FEATURE_OVERRIDES_KEY);
    expect(resolveFeatureEnabled("computer")).toBe(true);
  });

  test("workflows: off by the manifest, on by an override", () => {
    expect(resolveFeatureEnabled("workflows")).toBe(false);
    storeOverrides({ workflows: true });
    expect(resolveFeatureEnabled("workflows")).toBe(true);
  });

  test("overrides for unknown features or of other types are dropped; unreadable overrides are none", () => {
    storeOverrides({ teleport: true, inbox: "no", boards: true });
    expect(readFeatureOverrides()).toEqual({ boards: true });
    for (const text of ["{oops", "[true]", "null", "7"]) {
      storeOverrides(text);
      expect(readFeatureOverrides()).toEqual({});
      expect(resolveFeatureEnabled("inbox")).toBe(true);
    }
  });

  test("an override the storage refuses, or with no storage at all, fails and changes nothing", () => {
    storeOverrides({ workflows: true });
    const full = new DOMException("quota exceeded", "QuotaExceededError");
    const real = localStorage;
    try {
      vi.stubGlobal("localStorage", { getItem: (key: string) => real.getItem(key), setItem: () => { throw full; } });
      expect(() => setFeatureOverride("workflows", false)).toThrow(full);
      expect(resolveFeatureEnabled("workflows")).toBe(true);
      vi.stubGlobal("localStorage", undefined);
      expect(readFeatureOverrides()).toEqual({});
      expect(() => setFeatureOverride("workflows", false)).toThrow("This window has no local storage to keep feature settings in.");
    } finally {
      vi.unstubAllGlobals();
    }
    expect(readFeatureOverrides()).toEqual({ workflows: true });
  });

  test("a feature the manifest does not know is on, even overridden", () => {
    storeOverrides({ teleport: false });
    expect(resolveFeatureEnabled("teleport")).toBe(true);
  });

  test.each([
    { text: '{"computer":true,"boards":false}', defaults: { computer: true, boards: false } },
    { text: ' {"computer":"yes","studio":true} ', defaults: { studio: true } },
    { text: "[true]", defaults: {} },
    { text: "true", defaults: {} },
    { text: "{computer:true}", defaults: {} },
    { text: "", defaults: {} },
    { text: undefined, defaults: {} },
  ])("tenant defaults from $text", ({ text, defaults }) => {
    expect(parseTenantFeatureDefaults(text)).toEqual(defaults);
  });
});

describe("feature hooks", () => {
  test("FeatureGate follows the toggle of this window and a change made in another window", () => {
    function Toggle() {
      const [on, setOn] = useFeatureToggle("workflows");
      return <button data-testid="toggle" onClick={() => setOn(!on)} />;
    }
    function Unknown() {
      return <p data-testid="unknown">{String(useFeatureEnabled("teleport"))}</p>;
    }
    render(
      <>
        <FeatureGate feature="workflows" fallback={<p data-testid="off" />}>
          <p data-testid="on" />
        </FeatureGate>
        <Toggle />
        <Unknown />
      </>,
    );
    expect(screen.queryByTestId("off")).not.toBeNull();
    expect(screen.getByTestId("unknown").textContent).toBe("true");

    fireEvent.click(screen.getByTestId("toggle"));
    expect(screen.queryByTestId("on")).not.toBeNull();
    expect(JSON.parse(localStorage.getItem(FEATURE_OVERRIDES_KEY)!)).toEqual({ workflows: true });

    // Another window of the page shares the storage and announces its change with a storage event.
    act(() => {
      storeOverrides({ workflows: false });
      window.dispatchEvent(new StorageEvent("storage", { key: FEATURE_OVERRIDES_KEY }));
    });
    expect(screen.queryByTestId("off")).not.toBeNull();

    // Changes of other keys are not the overrides' business.
    act(() => {
      storeOverrides({ workflows: true });
      window.dispatchEvent(new StorageEvent("storage", { key: "platform-settings" }));
    });
    expect(screen.queryByTestId("off")).not.toBeNull();
  });
});

describe("the primary menu", () => {
  const ALL_ON = () => true;
  const ids = (role: string, on: (id: string) => boolean) => visibleRailModules(role, on).map((row) => row.id);

  test.each([
    { role: "builder", defaults: ["inbox", "brain"], all: ["inbox", "workflows", "sales", "brain", "builder", "boards", "studio"] },
    { role: "admin", defaults: ["inbox", "brain"], all: ["inbox", "workflows", "sales", "brain", "builder", "boards", "studio"] },
    { role: "sales", defaults: ["inbox", "brain"], all: ["inbox", "sales", "brain", "boards"] },
    { role: "support", defaults: ["inbox", "brain"], all: ["inbox", "brain", "boards"] },
    { role: "member", defaults: [], all: [] },
    { role: "constructor", defaults: [], all: [] },
  ])("$role", ({ role, defaults, all }) => {
    expect(ids(role, resolveFeatureEnabled)).toEqual(defaults);
    expect(ids(role, ALL_ON)).toEqual(all);
  });

  test("rows carry their test ids; a module is active on its own view, the inbox on home", () => {
    expect(visibleRailModules("admin", ALL_ON).map((row) => row.testId)).toEqual([
      "open-inbox-view", "open-workflows-view", "open-sales-view", "open-brain-view",
      "open-builder-view", "open-boards-view", "open-studio-view",
    ]);
    expect([
      isRailModuleActive("inbox", "home"),
      isRailModuleActive("inbox", "inbox"),
      isRailModuleActive("sales", "sales"),
      isRailModuleActive("sales", "home"),
      isRailModuleActive("agents", "agents"),
    ]).toEqual([true, false, true, false, false]);
  });
});
