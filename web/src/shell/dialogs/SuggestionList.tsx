// The list under a "To:" field: an optional leading entry (invite, create), then the suggestions.
import type { ReactNode } from "react";
import { inviteOptionSlug } from "../../workspaces/memberPicker";

export interface Suggestion {
  id: string;
  label: string;
  subtitle?: string;
}

export interface SuggestionListProps {
  /** Test ids are this prefix and the label's slug. */
  testIdPrefix: string;
  lead?: ReactNode;
  suggestions: readonly Suggestion[];
  onChoose: (suggestion: Suggestion) => void;
}

export function SuggestionList({ testIdPrefix, lead, suggestions, onChoose }: SuggestionListProps) {
  if (!lead && suggestions.length === 0) return null;
  return (
    <ul className="max-h-72 space-y-0.5 overflow-y-auto rounded-md border border-border bg-card p-1">
      {lead ? <li>{lead}</li> : null}
      {suggestions.map((suggestion) => (
        <li key={suggestion.id}>
          <button
            type="button"
            data-testid={`${testIdPrefix}${inviteOptionSlug(suggestion.label)}`}
            onClick={() => onChoose(suggestion)}
            className="flex w-full items-baseline gap-2 rounded-md px-3 py-1.5 text-left text-sm hover:bg-accent"
          >
            <span className="font-medium">{suggestion.label}</span>
            {suggestion.subtitle ? <span className="truncate text-xs text-muted-foreground">{suggestion.subtitle}</span> : null}
          </button>
        </li>
      ))}
    </ul>
  );
}

export const LEAD_ENTRY_CLASS =
  "flex w-full items-center gap-2 rounded-md px-3 py-1.5 text-left text-sm font-medium text-primary hover:bg-accent disabled:pointer-events-none disabled:opacity-50";
