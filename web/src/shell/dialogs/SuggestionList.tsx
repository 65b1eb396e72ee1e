// The "To:" field of the new-conversation screens and the list under it: an optional leading
// entry (invite, create), then the suggestions.
import type { KeyboardEvent, ReactNode } from "react";
import { inviteOptionSlug } from "../memberPicker";
import { FIELD_CLASS } from "../FormField";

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

export interface ToFieldProps {
  testId: string;
  placeholder: string;
  value: string;
  onChange: (text: string) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
}

/** "To:" and its text, focused when the screen opens. */
export function ToField({ testId, placeholder, value, onChange, onKeyDown }: ToFieldProps) {
  return (
    <>
      <label htmlFor={testId} className="text-sm font-medium">
        To:
      </label>
      <input
        id={testId}
        data-testid={testId}
        className={FIELD_CLASS}
        placeholder={placeholder}
        autoComplete="off"
        autoFocus
        value={value}
        onKeyDown={onKeyDown}
        onChange={(event) => onChange(event.target.value)}
      />
    </>
  );
}
