import { cn } from "./cn";

const DOT_DELAYS_MS = [0, 180, 360] as const;

export interface WorkingIndicatorProps {
  /** Shown after the dots; the dots alone without it. */
  label?: string;
  className?: string;
}

/** Three pulsing dots, one after another, and an optional label: something is under way. */
export function WorkingIndicator({ label, className }: WorkingIndicatorProps) {
  const text = label?.trim() ?? "";
  return (
    <div
      data-testid="working-indicator"
      role="status"
      aria-label={text === "" ? "Working" : undefined}
      className={cn("inline-flex items-center gap-2 text-sm text-muted-foreground", className)}
    >
      <span aria-hidden="true" className="inline-flex items-center gap-1">
        {DOT_DELAYS_MS.map((delay) => (
          <span
            key={delay}
            data-delay={delay}
            className="h-1.5 w-1.5 animate-pulse rounded-full bg-current"
            style={{ animationDelay: `${delay}ms` }}
          />
        ))}
      </span>
      {text !== "" && <span>{text}</span>}
    </div>
  );
}
