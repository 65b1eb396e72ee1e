// Keeps the document element in step with the appearance in force: the settings, the active
// community (for per-community appearance) and, in "system" colour mode, the operating system.
import { useLayoutEffect, useMemo, type ReactNode } from "react";
import { effectiveAppearance, useSettings, type AppearanceSettings } from "../../platform/settings";
import { useHostRegistry } from "../communitySwitch/hooks";
import { DARK_SCHEME_QUERY, applyTheme, followsSystemScheme } from "./theme";

/** Renders its children unchanged and applies the effective appearance before each paint. */
export function AppearanceApplier({ children }: { children?: ReactNode }) {
  const settings = useSettings();
  const { activeHostOrigin: origin } = useHostRegistry();
  // Compared as text, so a change elsewhere in the settings does not count as a new appearance.
  const text = JSON.stringify(effectiveAppearance(settings, origin));
  const appearance = useMemo(() => JSON.parse(text) as AppearanceSettings, [text]);

  useLayoutEffect(() => {
    applyTheme(appearance);
    if (!followsSystemScheme(appearance) || typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_SCHEME_QUERY);
    const reapply = () => applyTheme(appearance);
    query.addEventListener("change", reapply);
    return () => query.removeEventListener("change", reapply);
  }, [appearance]);

  return <>{children}</>;
}
