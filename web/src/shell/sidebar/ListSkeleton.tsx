import { WorkingIndicator } from "../WorkingIndicator";

/** Shown while a list loads and has nothing to show yet. */
export function ListSkeleton() {
  return (
    <div data-testid="conversations-list-skeleton" className="space-y-1 px-3 py-2">
      <WorkingIndicator label="Loading…" className="text-xs text-muted-foreground" />
      <div className="h-3 w-3/4 animate-pulse rounded bg-muted" />
      <div className="h-3 w-1/2 animate-pulse rounded bg-muted" />
    </div>
  );
}
