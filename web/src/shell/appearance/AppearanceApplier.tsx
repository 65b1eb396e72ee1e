// Keeps the document element in step with the appearance in force: the settings, the active
// community (for per-community appearance) and, in "system" colour mode, the operating system.
import { useLayoutEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { getHostRegistry, subscribeHostRegistry } from "../../platform/communities";
import { effectiveAppearance, useSettings, type AppearanceSettings } from "../../platform/settings";
import { DARK_SCHEME_QUERY, applyTheme, followsSystemScheme } from "./theme";

const activeHostOrigin = () => getHostRegistry().activeHostOrigin;

/** The registry's active community origin; the view renders again when a change is announced. */
function useActiveHostOrigin(): string {
  return useSyncExternalStore(subscribeHostRegistry, activeHostOrigin, activeHostOrigin);
}

/** Renders its children unchanged and applies the effective appearance before each paint. */
export function AppearanceApplier({ children }: { children?: ReactNode }) {
  const settings = useSettings();
  const origin = useActiveHostOrigin();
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
