import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import type { ConversationEntry } from "../../chat/conversationEntry";
import {
  filterPaletteEntries,
  groupPaletteEntries,
  paletteEntries,
  readPaletteRecents,
  rememberPaletteRecent,
  visibleRecents,
  type PaletteItem,
} from "./paletteItems";
import { PaletteResults } from "./PaletteResults";

export interface CommandPaletteProps {
  open: boolean;
  entries: readonly ConversationEntry[];
  onClose: () => void;
  /** Called with the chosen entry's id. */
  onSelect: (channelId: string) => void;
}

/** Mounted afresh on every opening: the query starts empty, the recents are read again. */
export function CommandPalette(props: CommandPaletteProps) {
  return props.open ? <PaletteDialog {...props} /> : null;
}

function PaletteDialog({ entries, onClose, onSelect }: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [recents, setRecents] = useState<PaletteItem[]>(readPaletteRecents);
  const inputRef = useRef<HTMLInputElement>(null);
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  }, [onClose]);
  const items = useMemo(() => paletteEntries(entries), [entries]);
  const searching = query.trim() !== "";
  const results = searching ? filterPaletteEntries(items, query) : visibleRecents(recents, items);
  const groups = groupPaletteEntries(results);
  const ordered = groups.flatMap((group) => group.items);

  // Opening remembers where the focus was and gives it back on closing. The input takes the focus
  // before the dialog is painted: keys typed right after the shortcut land in it.
  useLayoutEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    inputRef.current?.focus();
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      previous?.focus();
    };
  }, []);

  const changeQuery = (text: string) => {
    setQuery(text);
    setHighlight(0);
    if (text.trim() === "") setRecents(readPaletteRecents());
  };
  const choose = (item: PaletteItem) => {
    rememberPaletteRecent(item);
    onSelect(item.channelId);
    onClose();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setHighlight((h) => Math.min(h + 1, Math.max(ordered.length - 1, 0)));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const item = ordered[highlight];
      if (item) choose(item);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    }
  };

  return createPortal(
    <div className="fixed inset-0 z-50 flex items-start justify-center pt-[12vh]">
      <button
        type="button"
        data-testid="search-backdrop"
        aria-label="Close search"
        className="absolute inset-0 cursor-default bg-transparent"
        onMouseDown={onClose}
      />
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Search"
        data-testid="search-dialog"
        className="command-palette relative w-[min(560px,92vw)] overflow-hidden rounded-xl border border-border bg-popover text-popover-foreground shadow-2xl"
      >
        <h2 className="sr-only">Search</h2>
        <div className="flex items-center gap-2 border-b border-border px-3">
          <input
            ref={inputRef}
            data-testid="search-input"
            aria-label="Search"
            placeholder="Search channels, people, or bots…"
            value={query}
            onChange={(event) => changeQuery(event.target.value)}
            onKeyDown={onKeyDown}
            className="h-11 flex-1 bg-transparent text-sm outline-none placeholder:text-muted-foreground"
          />
          <kbd className="rounded border border-border px-1.5 py-0.5 text-[10px] text-muted-foreground">Esc</kbd>
        </div>
        <PaletteResults
          query={query}
          groups={groups}
          newestRecentType={searching ? undefined : results[0]?.type}
          highlight={highlight}
          onHighlight={setHighlight}
          onChoose={choose}
        />
      </div>
    </div>,
    document.body,
  );
}
