import { Bot, Hash, User, type LucideIcon } from "lucide-react";
import { useEffect, useRef } from "react";
import { cn } from "../../platform/ui/cn";
import type { PaletteGroup, PaletteItem, PaletteItemType } from "./paletteItems";

const ICONS: Readonly<Record<PaletteItemType, LucideIcon>> = { channel: Hash, person: User, bot: Bot };

export interface PaletteResultsProps {
  query: string;
  groups: readonly PaletteGroup[];
  /** Without a query: the type of the newest recent, whose group is headed "Recent". */
  newestRecentType?: PaletteItemType;
  highlight: number;
  onHighlight: (index: number) => void;
  onChoose: (item: PaletteItem) => void;
}

function groupHeading(query: string, groups: readonly PaletteGroup[], group: PaletteGroup, newestRecentType?: PaletteItemType): string | null {
  if (query.trim() !== "") return groups.length > 1 ? group.title : null;
  return group.type === newestRecentType ? "Recent" : null;
}

export function PaletteResults({ query, groups, newestRecentType, highlight, onHighlight, onChoose }: PaletteResultsProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const row = panelRef.current?.querySelector(`[data-search-index="${highlight}"]`);
    if (row instanceof HTMLElement && typeof row.scrollIntoView === "function") row.scrollIntoView({ block: "nearest" });
  }, [highlight, groups]);

  let index = 0;
  return (
    <div ref={panelRef} role="listbox" aria-label="Results" data-testid="search-results-panel" className="max-h-[50vh] overflow-y-auto p-1.5">
      {groups.length === 0 ? (
        <p className="px-3 py-6 text-center text-sm text-muted-foreground">
          {query.trim() !== ""
            ? `No matches for “${query}”.`
            : "No recent jumps yet — type to find channels, people, or bots."}
        </p>
      ) : null}
      {groups.map((group) => {
        const heading = groupHeading(query, groups, group, newestRecentType);
        return (
          <div key={group.type} role="group" aria-label={heading ?? group.title}>
            {heading ? <div className="px-2 pb-1 pt-2 text-[11px] font-semibold uppercase tracking-wide text-muted-foreground">{heading}</div> : null}
            {group.items.map((item) => {
              const at = index++;
              const Icon = ICONS[item.type];
              const selected = at === highlight;
              return (
                <button
                  key={item.id}
                  type="button"
                  role="option"
                  aria-selected={selected}
                  data-testid={`search-result-${item.id}`}
                  data-search-index={at}
                  onMouseEnter={() => onHighlight(at)}
                  onClick={() => onChoose(item)}
                  className={cn(
                    "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm",
                    selected ? "bg-accent text-accent-foreground" : "text-foreground",
                  )}
                >
                  <Icon className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden="true" />
                  <span className="truncate">{item.label}</span>
                  {item.subtitle ? <span className="ml-auto truncate text-xs text-muted-foreground">{item.subtitle}</span> : null}
                </button>
              );
            })}
          </div>
        );
      })}
    </div>
  );
}
