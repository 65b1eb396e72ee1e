import { useEffect, useState } from "react";
import { formatElapsed, presentableWorkingText } from "./toolSteps";

export const ELAPSED_TICK_MS = 1_000;

export interface AgentTurnPresenceProps {
  label: string;
  testId?: string;
}

/** What the agent is doing, shimmering, and how long it has been at it. */
export function AgentTurnPresence({ label, testId = "agent-turn-presence" }: AgentTurnPresenceProps) {
  const [startedAt] = useState(() => Date.now());
  const [now, setNow] = useState(startedAt);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ELAPSED_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <div data-testid={testId} className="flex items-center gap-2 text-sm text-muted-foreground">
      <span className="agent-activity-shimmer" role="status" aria-live="polite">
        {presentableWorkingText(label)}
      </span>
      <span data-testid={`${testId}-elapsed`} className="tabular-nums text-xs">
        {formatElapsed((now - startedAt) / 1_000)}
      </span>
    </div>
  );
}
