import { cn } from "../platform/ui/cn";
import { useWorkingBeat, WORKING_DOTS } from "./workingBeat";

const DOTS = Array.from({ length: WORKING_DOTS }, (_, i) => i);

export interface WorkingIndicatorProps {
  /** Shown after the dots; the dots alone without it. */
  label?: string;
  className?: string;
}

/** Three dots lit one after another (the page-wide beat), and an optional label: something is under way. */
export function WorkingIndicator({ label, className }: WorkingIndicatorProps) {
  const text = label?.trim() ?? "";
  const lit = useWorkingBeat();
  return (
    <div
      data-testid="working-indicator"
      role="status"
      aria-label={text === "" ? "Working" : undefined}
      className={cn("inline-flex items-center gap-2 text-sm text-muted-foreground", className)}
    >
      <span aria-hidden="true" className="inline-flex items-center gap-1">
        {DOTS.map((dot) => (
          <span
            key={dot}
            data-dot={dot}
            data-lit={dot === lit ? "true" : "false"}
            className={cn("h-1.5 w-1.5 rounded-full bg-current", dot === lit ? "opacity-100" : "opacity-40")}
          />
        ))}
      </span>
      {text !== "" && <span>{text}</span>}
    </div>
  );
}
