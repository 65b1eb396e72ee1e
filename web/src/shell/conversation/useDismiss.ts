import { useEffect, type RefObject } from "react";
import { useEscapeKey } from "../../platform/ui/escapeKey";

/** While `open`, Escape or a mouse press outside `box` calls `close`. */
export function useDismiss(open: boolean, box: RefObject<HTMLElement | null>, close: () => void): void {
  useEscapeKey(close, open);
  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) close();
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, box, close]);
}
