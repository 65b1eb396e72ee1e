import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { reactionPalette } from "../../chat/channels";
import { useSettings } from "../../platform/settings";
import { cn } from "../../platform/ui/cn";
import { clippingBox, popupSide, type PopupSide } from "./popupSide";

export interface ReactionPickerProps {
  rowId: string;
  onPick: (emoji: string) => void;
}

/**
 * The emoji a member can react with: the defaults and their own custom emoji. It opens above the
 * row's actions, or below them where the list has no room above (the top message).
 */
export function ReactionPicker({ rowId, onPick }: ReactionPickerProps) {
  const { customEmoji } = useSettings();
  const palette = useMemo(() => reactionPalette(customEmoji), [customEmoji]);
  const box = useRef<HTMLDivElement>(null);
  const [side, setSide] = useState<PopupSide>("above");
  // Measured before the first paint, so it never shows on the wrong side.
  useLayoutEffect(() => {
    const picker = box.current;
    const anchor = picker?.parentElement;
    if (!picker || !anchor) return;
    const { top, bottom } = anchor.getBoundingClientRect();
    setSide(popupSide({ top, bottom }, picker.offsetHeight, clippingBox(anchor)));
  }, []);
  return (
    <div
      ref={box}
      role="listbox"
      aria-label="React with emoji"
      data-testid={`chat-reaction-picker-${rowId}`}
      data-side={side}
      className={cn(
        "absolute z-20 flex w-max max-w-[16rem] flex-wrap gap-0.5 rounded-lg border border-border bg-card p-1 shadow-lg",
        side === "above" ? "bottom-full mb-1" : "top-full mt-1",
      )}
    >
      {palette.map((emoji) => (
        <button
          key={emoji}
          type="button"
          aria-label={`React with ${emoji}`}
          data-testid={`chat-react-${rowId}-${emoji}`}
          className="rounded-md px-1.5 py-1 text-lg leading-none hover:bg-muted focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
          onClick={() => onPick(emoji)}
        >
          {emoji}
        </button>
      ))}
    </div>
  );
}
