// The three panels that open above the composer: mentions, emoji and formatting. Each carries
// the overlay attribute, so pressing inside it does not dismiss it.

import type { CustomEmoji } from "../../platform/settings";
import type { FormatKind, MentionCandidate } from "./composerText";
import { OVERLAY_ATTRIBUTE } from "./useComposerOverlayDismiss";

const overlay = { [OVERLAY_ATTRIBUTE]: "" };
const PANEL = "flex flex-wrap gap-1 rounded-md border border-border bg-card p-1 text-card-foreground shadow-md";
// Colour emoji fonts first, so the system draws emoji in colour rather than in the text font's glyphs.
export const EMOJI_FONT_FAMILY = '"Noto Color Emoji", "Apple Color Emoji", "Segoe UI Emoji", sans-serif';
const ITEM = "rounded px-2 py-1 text-sm hover:bg-accent hover:text-accent-foreground disabled:pointer-events-none disabled:opacity-50";

export function MentionList({ candidates, onChoose }: { candidates: readonly MentionCandidate[]; onChoose: (candidate: MentionCandidate) => void }) {
  if (candidates.length === 0) return null;
  return (
    <div {...overlay} data-testid="chat-composer-mentions" role="listbox" aria-label="Mention" className={`${PANEL} max-h-48 flex-col flex-nowrap overflow-y-auto`}>
      {candidates.map((candidate) => (
        <button
          key={candidate.id}
          type="button"
          role="option"
          aria-selected={false}
          data-testid={`chat-composer-mention-${candidate.id}`}
          className={`${ITEM} text-left`}
          // Keeps the caret in the textarea: the choice is applied at its selection.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onChoose(candidate)}
        >
          {candidate.label}
        </button>
      ))}
    </div>
  );
}

export interface EmojiPanelProps {
  emoji: readonly CustomEmoji[];
  onChoose: (emoji: string) => void;
  /** Present when attaching is possible. */
  onAttach?: () => void;
  attachDisabled: boolean;
}

export function EmojiPanel({ emoji, onChoose, onAttach, attachDisabled }: EmojiPanelProps) {
  return (
    <div {...overlay} data-testid="chat-composer-emoji" className={PANEL}>
      {onAttach && (
        <button type="button" data-testid="chat-composer-menu-attach" className={ITEM} disabled={attachDisabled} onClick={onAttach}>
          Attach file
        </button>
      )}
      {emoji.map(({ shortcode, emoji: character }, index) => (
        <button
          key={`${shortcode}-${index}`}
          type="button"
          aria-label={shortcode}
          title={`:${shortcode}:`}
          data-testid={`chat-composer-emoji-${shortcode}`}
          className={`${ITEM} text-lg leading-none`}
          style={{ fontFamily: EMOJI_FONT_FAMILY }}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onChoose(character)}
        >
          {character}
        </button>
      ))}
    </div>
  );
}

const FORMATS: ReadonlyArray<{ kind: FormatKind; label: string; className: string }> = [
  { kind: "bold", label: "Bold", className: "font-bold" },
  { kind: "italic", label: "Italic", className: "italic" },
  { kind: "code", label: "Code", className: "font-mono" },
];

export function FormatBar({ onChoose }: { onChoose: (kind: FormatKind) => void }) {
  return (
    <div {...overlay} data-testid="chat-composer-format" className={PANEL}>
      {FORMATS.map(({ kind, label, className }) => (
        <button
          key={kind}
          type="button"
          data-testid={`chat-composer-format-${kind}`}
          className={`${ITEM} ${className}`}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onChoose(kind)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
