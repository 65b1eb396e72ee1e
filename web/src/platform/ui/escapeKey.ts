// Escape anywhere in the page, for whatever is open over it. The listener is in place from the
// commit that puts the element on screen: an effect after paint would miss an Escape pressed as
// soon as a panel that loaded lazily appears.
import { useLayoutEffect, useRef } from "react";

/** While `enabled`, Escape pressed anywhere in the page calls the latest `onEscape`. */
export function useEscapeKey(onEscape: () => void, enabled = true): void {
  const latest = useRef(onEscape);
  useLayoutEffect(() => {
    latest.current = onEscape;
  });
  useLayoutEffect(() => {
    if (!enabled) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") latest.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled]);
}
