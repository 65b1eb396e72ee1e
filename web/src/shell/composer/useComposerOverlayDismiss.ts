import { useEffect, useLayoutEffect, useRef } from "react";
import { useEscapeKey } from "../../platform/ui/escapeKey";

/** Marks an element as one of the composer's overlays (mentions, emoji, format). */
export const OVERLAY_ATTRIBUTE = "data-composer-overlay";
/** Marks an overlay's toggle, so pressing it toggles instead of dismissing. */
export const OVERLAY_TRIGGER_ATTRIBUTE = "data-composer-overlay-trigger";

const INSIDE = `[${OVERLAY_ATTRIBUTE}], [${OVERLAY_TRIGGER_ATTRIBUTE}]`;

/**
 * While `open`, a mouse press outside every overlay and toggle, or Escape anywhere, calls
 * `close`. Nothing is listened to while closed.
 */
export function useComposerOverlayDismiss(open: boolean, close: () => void): void {
  const latest = useRef(close);
  useLayoutEffect(() => {
    latest.current = close;
  });

  useEscapeKey(() => latest.current(), open);
  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest(INSIDE)) return;
      latest.current();
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);
}
