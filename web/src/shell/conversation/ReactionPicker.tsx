import { useMemo } from "react";
import { reactionPalette } from "../../chat/channels";
import { useSettings } from "../../platform/settings";

export interface ReactionPickerProps {
  rowId: string;
  onPick: (emoji: string) => void;
}

/** The emoji a member can react with: the defaults and their own custom emoji. */
export function ReactionPicker({ rowId, onPick }: ReactionPickerProps) {
  const { customEmoji } = useSettings();
  const palette = useMemo(() => reactionPalette(customEmoji), [customEmoji]);
  return (
    <div
      role="listbox"
      aria-label="React with emoji"
      data-testid={`chat-reaction-picker-${rowId}`}
      className="absolute bottom-full z-20 mb-1 flex w-max max-w-[16rem] flex-wrap gap-0.5 rounded-lg border border-border bg-card p-1 shadow-lg"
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
