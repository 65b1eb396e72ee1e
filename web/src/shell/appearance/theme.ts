// The member's appearance as state of the document element, which the style sheet reads: the
// "dark" class, a few data attributes and, for accent themes, five colour custom properties. The
// document's inline boot script (index.html) takes the same dark and theme decision even earlier.
import { isRecord } from "../../platform/jsonValue";
import { SETTINGS_KEY, defaultSettings, normalizeAppearance, type AppearanceSettings } from "../../platform/settings";
import { readStoredJson } from "../../platform/webStorage";

/** The settings store's appearance defaults: what the boot applies when nothing usable is stored. */
export const BOOT_APPEARANCE_DEFAULTS: Readonly<AppearanceSettings> = Object.freeze(defaultSettings().appearance);

export const DEFAULT_ACCENT = BOOT_APPEARANCE_DEFAULTS.accentColor;

/** The built-in theme: its colours come from the style sheet, never from the accent. */
export const BUILT_IN_THEME = "kavel";

export const ACCENT_PROPERTIES = ["--primary", "--sidebar-primary", "--sidebar-active", "--ring", "--sidebar-ring"] as const;

export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

/** Whether the operating system prefers a dark colour scheme (false where nobody can tell). */
export function systemPrefersDark(): boolean {
  try {
    return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(DARK_SCHEME_QUERY).matches;
  } catch {
    return false;
  }
}

/**
 * The theme an appearance names; a missing or empty one is the built-in theme, as in the boot
 * script, so the launch paint and the page never disagree about it.
 */
function themeOf(appearance: Partial<AppearanceSettings>): string {
  return typeof appearance.theme === "string" && appearance.theme !== "" ? appearance.theme : BUILT_IN_THEME;
}

/**
 * Dark or light: the colour mode decides when it is "dark" or "light"; otherwise (normally
 * "system") a theme "dark" or "light" does; otherwise the operating system's preference.
 */
export function isDarkAppearance(colorMode: unknown, theme: unknown, prefersDark: () => boolean = systemPrefersDark): boolean {
  if (colorMode === "dark") return true;
  if (colorMode === "light") return false;
  if (theme === "dark") return true;
  if (theme === "light") return false;
  return prefersDark();
}

/** Whether the appearance's dark decision can depend on the operating system's colour scheme. */
export function followsSystemScheme(appearance: Partial<AppearanceSettings>): boolean {
  return appearance.colorMode !== "dark" && appearance.colorMode !== "light";
}

const HEX_COLOUR = /^[0-9a-f]{6}$/i;

/**
 * An accent colour ("#" and six hexadecimal digits) as the space-separated HSL triple the style
 * sheet wraps in its colour function ("242 74% 64%"). Greys keep a violet tint instead of a zero
 * saturation. Anything that is not six hexadecimal digits after the "#" gives nothing.
 */
export function accentToHslTriple(accent: string): string | undefined {
  const hex = accent.startsWith("#") ? accent.slice(1) : accent;
  if (!HEX_COLOUR.test(hex)) return undefined;
  const [r, g, b] = [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16) / 255) as [number, number, number];
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const lightness = (max + min) / 2;
  const percent = (value: number) => `${Math.round(value * 100)}%`;
  if (max === min) return `243 73% ${percent(lightness)}`;
  const d = max - min;
  const saturation = lightness > 0.5 ? d / (2 - max - min) : d / (max + min);
  let hue: number;
  if (max === r) hue = ((g - b) / d + (g < b ? 6 : 0)) / 6;
  else if (max === g) hue = ((b - r) / d + 2) / 6;
  else hue = ((r - g) / d + 4) / 6;
  return `${Math.round(hue * 360)} ${percent(saturation)} ${percent(lightness)}`;
}

function oneOf(value: unknown, allowed: readonly string[], fallback: string): string {
  return typeof value === "string" && allowed.includes(value) ? value : fallback;
}

/**
 * Writes the appearance onto the document element, whole: the last call wins. An accent that is
 * not a colour leaves the accent properties as they were.
 */
export function applyTheme(
  appearance: Partial<AppearanceSettings>,
  root: HTMLElement = document.documentElement,
  prefersDark: () => boolean = systemPrefersDark,
): void {
  const theme = themeOf(appearance);
  root.classList.remove("dark");
  root.removeAttribute("data-kavel-theme");
  if (isDarkAppearance(appearance.colorMode || "system", theme, prefersDark)) root.classList.add("dark");

  root.setAttribute("data-kavel-sidebar", "");
  if (theme === BUILT_IN_THEME) root.setAttribute("data-kavel-theme", BUILT_IN_THEME);

  root.removeAttribute("data-glass-background");
  root.style.removeProperty("--glass-background-opacity");
  root.setAttribute("data-font-size", oneOf(appearance.fontSize, ["smaller", "default", "larger"], "default"));
  root.setAttribute(
    "data-conversation-density",
    oneOf(appearance.conversationDensity, ["compact", "comfortable", "spacious"], "comfortable"),
  );
  root.setAttribute("data-link-preview-style", oneOf(appearance.linkPreviewStyle, ["compact", "rich"], "compact"));
  root.toggleAttribute("data-prominent-active-tab", appearance.prominentActiveTab === true);

  if (theme === BUILT_IN_THEME) {
    for (const property of ACCENT_PROPERTIES) root.style.removeProperty(property);
    return;
  }
  const accent = typeof appearance.accentColor === "string" && appearance.accentColor !== "" ? appearance.accentColor : DEFAULT_ACCENT;
  const triple = accentToHslTriple(accent);
  if (triple === undefined) return;
  for (const property of ACCENT_PROPERTIES) root.style.setProperty(property, triple);
}

/**
 * The device-wide appearance straight from local storage, without the settings store (which may
 * not be loaded yet). Nothing stored, no storage, text that is not JSON or a record without an
 * appearance block: the boot defaults.
 */
export function readStoredAppearance(): AppearanceSettings {
  const parsed = readStoredJson("local", SETTINGS_KEY);
  // The store's own reading: the density from the thread layout when only that is stored, the
  // glass opacity clamped, the enumerations normalised, wrong types as their defaults.
  return normalizeAppearance(isRecord(parsed) ? parsed.appearance : undefined);
}

/** The stored appearance on the document element: the boot's step before React first renders. */
export function applyStoredAppearance(): void {
  applyTheme(readStoredAppearance());
}
