// How the appearance controls read and write the stored appearance.
import { defaultSettings, type AppearanceSettings } from "../../platform/settings";

export const DEFAULT_ACCENT_COLOR = defaultSettings().appearance.accentColor;

/** The theme whose accent is fixed by its own chrome: no accent picker for it. */
export const FIXED_ACCENT_THEME = "kavel";

export type ThreadLayoutChoice = "comfortable" | "compact";

/** Compact when either the layout or the density says so, else comfortable. */
export function shownThreadLayout(appearance: Pick<AppearanceSettings, "threadLayout" | "conversationDensity">): ThreadLayoutChoice {
  return appearance.threadLayout === "compact" || appearance.conversationDensity === "compact" ? "compact" : "comfortable";
}

/** A layout choice sets both keys, so the two never disagree afterwards. */
export function threadLayoutChange(choice: ThreadLayoutChoice): Pick<AppearanceSettings, "threadLayout" | "conversationDensity"> {
  return { threadLayout: choice, conversationDensity: choice };
}

/** Whether a swatch is the current accent (letter case aside). */
export function isCurrentAccent(color: string, current: string): boolean {
  return color.toLowerCase() === current.toLowerCase();
}

/** A colour input needs "#" and six hex digits; anything else shows as the default accent. */
export function colorInputValue(accent: string): string {
  return /^#[0-9a-f]{6}$/i.test(accent) ? accent.toLowerCase() : DEFAULT_ACCENT_COLOR;
}
