import { beforeEach, describe, expect, test, vi } from "vitest";
import { SETTINGS_KEY, type AppearanceSettings } from "../../platform/settings";
import indexHtml from "../../../index.html?raw";
import { fakeSystemScheme } from "../../../test/system-scheme";
import {
  ACCENT_PROPERTIES,
  BOOT_APPEARANCE_DEFAULTS,
  accentToHslTriple,
  applyStoredAppearance,
  applyTheme,
  isDarkAppearance,
  readStoredAppearance,
} from "./theme";

const root = document.documentElement;

/** A clean document element, as the document has before anything ran. */
function resetRoot(): void {
  for (const name of [...root.getAttributeNames()]) root.removeAttribute(name);
}

beforeEach(resetRoot);

function accentProperties(): string[] {
  return ACCENT_PROPERTIES.map((p) => root.style.getPropertyValue(p));
}

describe("accent to HSL triple", () => {
  test.each([
    ["#635ee7", "242 74% 64%"],
    ["#ff0000", "0 100% 50%"],
    ["#FF0000", "0 100% 50%"],
    ["#00ff00", "120 100% 50%"],
    ["#ff00ff", "300 100% 50%"], // red the max with green below blue: the hue wraps round
    ["#808080", "243 73% 50%"], // greys keep the violet tint
    ["#000000", "243 73% 0%"],
    ["#1a2b3c", "210 40% 17%"],
    ["635ee7", "242 74% 64%"],
  ])("%s gives %s", (accent, triple) => {
    expect(accentToHslTriple(accent)).toBe(triple);
  });

  test.each(["", "#", "#635ee", "#635ee70", "zzzzzz", "#zzzzzz", "#12345g", "#-12345", "# 12345"])(
    "%j is no colour",
    (accent) => {
      expect(accentToHslTriple(accent)).toBeUndefined();
    },
  );
});

describe("dark decision", () => {
  test.each([
    { colorMode: "dark", theme: "light", system: false, dark: true },
    { colorMode: "light", theme: "dark", system: true, dark: false },
    { colorMode: "system", theme: "dark", system: false, dark: true },
    { colorMode: "system", theme: "light", system: true, dark: false },
    { colorMode: "system", theme: "kavel", system: true, dark: true },
    { colorMode: "system", theme: "kavel", system: false, dark: false },
    { colorMode: undefined, theme: "ocean", system: true, dark: true },
    { colorMode: "", theme: undefined, system: false, dark: false },
  ])("mode $colorMode, theme $theme, system dark $system: dark $dark", ({ colorMode, theme, system, dark }) => {
    expect(isDarkAppearance(colorMode, theme, () => system)).toBe(dark);
  });
});

describe("applyTheme", () => {
  const light = () => false;
  const appearance = (over: Partial<AppearanceSettings>): AppearanceSettings => ({ ...BOOT_APPEARANCE_DEFAULTS, ...over });

  test("the built-in theme: its marker, the sidebar marker, the attributes, no accent properties", () => {
    root.setAttribute("data-glass-background", "");
    root.style.setProperty("--glass-background-opacity", "0.4");
    applyTheme(appearance({}), root, () => true);
    expect(root.classList.contains("dark")).toBe(true);
    expect(Object.fromEntries(root.getAttributeNames().filter((n) => n !== "class" && n !== "style").map((n) => [n, root.getAttribute(n)]))).toEqual({
      "data-kavel-theme": "kavel",
      "data-kavel-sidebar": "",
      "data-font-size": "default",
      "data-conversation-density": "comfortable",
      "data-link-preview-style": "compact",
    });
    expect(root.style.getPropertyValue("--glass-background-opacity")).toBe("");
    expect(accentProperties()).toEqual(["", "", "", "", ""]);
  });

  test("an accent theme sets all five properties; going back to the built-in theme removes them", () => {
    applyTheme(appearance({ theme: "light", accentColor: "#ff0000" }), root, light);
    expect(root.hasAttribute("data-kavel-theme")).toBe(false);
    expect(accentProperties()).toEqual(Array(5).fill("0 100% 50%"));
    applyTheme(appearance({ theme: "kavel", accentColor: "#ff0000" }), root, light);
    expect(accentProperties()).toEqual(["", "", "", "", ""]);
    expect(root.getAttribute("data-kavel-theme")).toBe("kavel");
  });

  test.each(["#ff000", "zzzzzz", "#12345g"])("the accent %j keeps the accent already applied", (accent) => {
    applyTheme(appearance({ theme: "ocean", accentColor: "#808080" }), root, light);
    applyTheme(appearance({ theme: "ocean", accentColor: accent }), root, light);
    expect(accentProperties()).toEqual(Array(5).fill("243 73% 50%"));
    expect(root.getAttribute("style") ?? "").not.toMatch(/NaN/);
  });

  test("an empty accent is the default accent", () => {
    applyTheme(appearance({ theme: "ocean", accentColor: "" }), root, light);
    expect(accentProperties()).toEqual(Array(5).fill("242 74% 64%"));
  });

  test("unknown values become the defaults; the last call wins", () => {
    applyTheme(
      appearance({ colorMode: "dark", fontSize: "larger", conversationDensity: "spacious", linkPreviewStyle: "rich", prominentActiveTab: true }),
      root,
      light,
    );
    expect([root.classList.contains("dark"), root.hasAttribute("data-prominent-active-tab")]).toEqual([true, true]);
    expect(root.getAttribute("data-font-size")).toBe("larger");
    applyTheme({ theme: "kavel", fontSize: "huge" as never, conversationDensity: "airy" as never, linkPreviewStyle: 3 as never }, root, light);
    expect(root.classList.contains("dark")).toBe(false);
    expect(root.hasAttribute("data-prominent-active-tab")).toBe(false);
    expect([
      root.getAttribute("data-font-size"),
      root.getAttribute("data-conversation-density"),
      root.getAttribute("data-link-preview-style"),
    ]).toEqual(["default", "comfortable", "compact"]);
  });
});

describe("readStoredAppearance", () => {
  const stored = (text: string) => localStorage.setItem(SETTINGS_KEY, text);

  test.each([
    ["text that is not JSON", "{appearance"],
    ["JSON null", "null"],
    ["a list", "[1]"],
    ["no appearance block", JSON.stringify({ profile: {} })],
    ["an appearance that is not a record", JSON.stringify({ appearance: "dark" })],
    ["an empty text", ""],
  ])("%s gives the boot defaults", (_name, text) => {
    stored(text);
    expect(readStoredAppearance()).toEqual(BOOT_APPEARANCE_DEFAULTS);
  });

  test("nothing stored, or storage that refuses reading, gives the boot defaults", () => {
    expect(readStoredAppearance()).toEqual(BOOT_APPEARANCE_DEFAULTS);
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readStoredAppearance()).toEqual(BOOT_APPEARANCE_DEFAULTS);
  });

  test.each([
    [{ threadLayout: "compact" }, { conversationDensity: "compact", threadLayout: "compact" }],
    [{ threadLayout: "wide" }, { conversationDensity: "comfortable", threadLayout: "wide" }],
    [{ conversationDensity: "compact" }, { conversationDensity: "compact", threadLayout: "compact" }],
    [{ conversationDensity: "spacious", threadLayout: "compact" }, { conversationDensity: "spacious", threadLayout: "compact" }],
    [{ conversationDensity: "airy" }, { conversationDensity: "comfortable", threadLayout: "comfortable" }],
  ])("density and thread layout from %j", (block, expected) => {
    stored(JSON.stringify({ appearance: block }));
    expect(readStoredAppearance()).toMatchObject(expected);
  });

  test("the stored block over the defaults, normalised", () => {
    stored(
      JSON.stringify({
        appearance: { theme: "ocean", accentColor: "#ff0000", glassOpacity: 500, fontSize: "huge", prominentActiveTab: "yes", appearanceScope: "community" },
      }),
    );
    expect(readStoredAppearance()).toEqual({
      ...BOOT_APPEARANCE_DEFAULTS,
      theme: "ocean",
      accentColor: "#ff0000",
      glassOpacity: 90,
      fontSize: "default",
      prominentActiveTab: false,
      appearanceScope: "community",
    });
  });

  test("applyStoredAppearance puts the stored appearance on the document", () => {
    fakeSystemScheme(false);
    stored(JSON.stringify({ appearance: { theme: "ocean", colorMode: "dark", accentColor: "#ff0000", fontSize: "smaller" } }));
    applyStoredAppearance();
    expect(root.classList.contains("dark")).toBe(true);
    expect(root.getAttribute("data-font-size")).toBe("smaller");
    expect(root.style.getPropertyValue("--ring")).toBe("0 100% 50%");
  });
});

describe("the document's boot script and applyTheme", () => {
  const inline = [...indexHtml.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1] as string);

  test("the document has one inline boot script", () => {
    expect(inline).toHaveLength(1);
  });

  // The document's own script text, run as the document would run it.
  // eslint-disable-next-line @typescript-eslint/no-implied-eval, no-new-func
  const runBootScript = () => new Function(inline[0] as string)() as void;
  const launchState = () => ({ dark: root.classList.contains("dark"), theme: root.getAttribute("data-kavel-theme") });
  const settings = (appearance: unknown) => JSON.stringify({ appearance });

  test.each([
    { stored: null, system: true },
    { stored: null, system: false },
    { stored: "{}", system: true },
    { stored: settings({ theme: "", colorMode: "" }), system: true },
    { stored: settings({ theme: "dark", colorMode: "light" }), system: true },
    { stored: settings({ theme: "dark", colorMode: "system" }), system: false },
    { stored: settings({ theme: "light" }), system: true },
    { stored: settings({ theme: "kavel", colorMode: "dark" }), system: false },
    { stored: settings({ theme: "ocean", colorMode: "system" }), system: true },
    { stored: settings({ theme: "ocean", colorMode: "auto" }), system: false },
  ])("agree on $stored with the system dark: $system", ({ stored, system }) => {
    fakeSystemScheme(system);
    if (stored !== null) localStorage.setItem(SETTINGS_KEY, stored);
    runBootScript();
    const boot = launchState();
    expect(root.getAttribute("data-boot-phase")).toBe("html");
    resetRoot();
    applyStoredAppearance();
    expect(launchState()).toEqual(boot);
  });
});
