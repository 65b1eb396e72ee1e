import { WorkingIndicator } from "../WorkingIndicator";
import { cn } from "../../platform/ui/cn";

const PLACEHOLDERS = [
  { width: "75%", own: false },
  { width: "55%", own: true },
  { width: "65%", own: false },
] as const;

/** What a channel shows while its messages load for the first time. */
export function MessagesSkeleton() {
  return (
    <div data-testid="channel-messages-skeleton" aria-busy="true" className="flex flex-col gap-3 py-2">
      {PLACEHOLDERS.map(({ width, own }, i) => (
        <div key={i} className={cn("h-10 animate-pulse rounded-2xl bg-muted", own && "self-end")} style={{ width }} />
      ))}
      <WorkingIndicator className="mt-1" />
    </div>
  );
}
