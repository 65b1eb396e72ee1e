import { normalizePresence, presenceDotClass, presenceLabel } from "../../chat/channels";
import { cn } from "../../platform/ui/cn";

/** A person's presence: a dot and its word. */
export function PresenceChip({ presence, testId }: { presence: unknown; testId: string }) {
  const status = normalizePresence(presence);
  return (
    <span data-testid={testId} data-presence={status} className="inline-flex shrink-0 items-center gap-1 text-[11px] text-muted-foreground">
      <span className={cn("h-1.5 w-1.5 rounded-full", presenceDotClass(status))} aria-hidden="true" />
      {presenceLabel(status)}
    </span>
  );
}
