import { memo, useMemo } from "react";
import type { ToolStep } from "../../chat/chatRows";
import { AgentTurnPresence } from "./AgentTurnPresence";
import { ToolStepList } from "./ToolStepList";
import { workingLabelFor, workingSteps } from "./toolSteps";

export interface AgentWorkingWidgetProps {
  steps?: readonly ToolStep[];
  workingLabel?: string;
  testId?: string;
}

/** An agent at work: its current activity with the elapsed time, and the tools it is using. */
export const AgentWorkingWidget = memo(function AgentWorkingWidget({ steps, workingLabel, testId = "chat-loading-widgets" }: AgentWorkingWidgetProps) {
  const live = steps && steps.length > 0 ? steps : undefined;
  const shown = useMemo(() => workingSteps(live), [live]);
  const label = workingLabelFor(workingLabel, live ? shown : undefined);
  return (
    <div data-testid={testId} className="flex flex-col gap-1.5 px-1 py-2">
      <AgentTurnPresence label={label} />
      {live && <ToolStepList steps={shown} variant="widget" />}
    </div>
  );
});
