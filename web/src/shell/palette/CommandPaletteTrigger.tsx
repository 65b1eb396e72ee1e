import { Search } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { CommandPalette } from "./CommandPalette";
import { isApplePlatform, isPaletteShortcut } from "./paletteItems";

export interface CommandPaletteTriggerProps {
  entries: readonly ConversationEntry[];
  onNavigate: (channelId: string) => void;
}

/** The "Jump to…" button; Ctrl+K or Cmd+K anywhere in the window opens the palette too. */
export function CommandPaletteTrigger({ entries, onNavigate }: CommandPaletteTriggerProps) {
  const [open, setOpen] = useState(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isPaletteShortcut(event)) return;
      event.preventDefault();
      setOpen(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const close = useCallback(() => {
    setOpen(false);
    setTimeout(() => triggerRef.current?.focus(), 0);
  }, []);
  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        data-testid="search-trigger"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen(true)}
        className="flex h-8 w-full items-center gap-2 rounded-md border border-border bg-background/60 px-2 text-sm text-muted-foreground hover:bg-accent hover:text-foreground"
      >
        <Search className="h-4 w-4" aria-hidden="true" />
        <span className="flex-1 text-left">Jump to…</span>
        <kbd className="rounded border border-border px-1 text-[10px]">{isApplePlatform() ? "⌘K" : "Ctrl+K"}</kbd>
      </button>
      <CommandPalette open={open} entries={entries} onClose={close} onSelect={onNavigate} />
    </>
  );
}
