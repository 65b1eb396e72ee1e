import type { BrainCitation } from "./transcript";

export interface BrainCitationChipsProps {
  citations: readonly BrainCitation[] | undefined;
  mode?: string;
}

/** Where a brain answer came from: its retrieval mode and one chip per cited source. */
export function BrainCitationChips({ citations, mode }: BrainCitationChipsProps) {
  if (!citations || citations.length === 0) return null;
  return (
    <div data-testid="brain-citations" className="flex flex-wrap items-center gap-1.5 px-1 text-xs">
      {mode !== undefined && (
        <span data-testid="brain-citation-mode" className="text-muted-foreground">
          {mode}
        </span>
      )}
      {citations.map((citation, i) => (
        <span
          key={i}
          data-testid="brain-citation-chip"
          title={citation.snippet}
          className="inline-flex max-w-full items-baseline gap-1 rounded-full border border-border bg-background px-2 py-0.5"
        >
          <span className="truncate font-medium text-foreground">{citation.title}</span>
          <span className="truncate text-muted-foreground">{citation.source}</span>
        </span>
      ))}
    </div>
  );
}
