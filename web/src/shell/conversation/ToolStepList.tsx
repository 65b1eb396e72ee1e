import { Check, Loader2, X } from "lucide-react";
import { memo } from "react";
import { toolDisplayName, toolStepStatus, toolStepSummary, type ToolStep } from "../../chat/chatRows";
import { cn } from "../../platform/ui/cn";
import { stepStatusWord } from "./toolSteps";

export interface ToolStepListProps {
  steps: readonly ToolStep[];
  variant?: "card" | "widget";
}

function StatusIcon({ status }: { status: string }) {
  if (status === "running") return <Loader2 aria-hidden="true" className="h-3.5 w-3.5 shrink-0 animate-spin text-primary" />;
  if (status === "fail") return <X aria-hidden="true" className="h-3.5 w-3.5 shrink-0 text-destructive" />;
  return <Check aria-hidden="true" className="h-3.5 w-3.5 shrink-0 text-muted-foreground" />;
}

function CardStep({ step }: { step: ToolStep }) {
  const status = toolStepStatus(step);
  const label = step.name.trim() ? toolDisplayName(step.name) : toolDisplayName(step.label);
  const summary = toolStepSummary(step.detail, step.ok);
  return (
    <li
      data-testid={`chat-tool-step-${step.id}`}
      data-status={status}
      className={cn(
        "flex items-start gap-2 rounded-md border px-2.5 py-1.5 text-xs",
        status === "fail" && "border-destructive/40 bg-destructive/10 text-destructive",
        status === "running" && "border-primary/40 bg-primary/10",
        status !== "fail" && status !== "running" && "border-border bg-card",
      )}
    >
      <StatusIcon status={status} />
      <div className="min-w-0 flex-1">
        <div className="flex items-baseline justify-between gap-2">
          <span className="truncate font-medium">{label}</span>
          <span data-testid={`chat-tool-step-status-${step.id}`} className="shrink-0 text-muted-foreground">
            {stepStatusWord(step)}
          </span>
        </div>
        {summary && <div className="line-clamp-2 text-muted-foreground">{summary}</div>}
      </div>
    </li>
  );
}

function WidgetStep({ step }: { step: ToolStep }) {
  const status = toolStepStatus(step);
  return (
    <li
      data-testid={`chat-tool-step-${step.id}`}
      data-status={status}
      className={cn(
        "relative overflow-hidden rounded-full px-2.5 py-0.5 text-xs",
        status === "fail" ? "bg-destructive/15 text-destructive" : status === "running" ? "bg-primary/15 text-primary" : "bg-muted text-muted-foreground",
      )}
    >
      <span className={cn(status === "running" && "agent-activity-shimmer")}>{step.label.trim() || toolDisplayName(step.name)}</span>
    </li>
  );
}

/** The tools an agent used or is using: cards under a message, pills in the working widget. */
export const ToolStepList = memo(function ToolStepList({ steps, variant = "card" }: ToolStepListProps) {
  if (steps.length === 0) return null;
  return (
    <ol data-testid="chat-tool-steps" className={cn(variant === "card" ? "flex flex-col gap-1" : "flex flex-wrap gap-1")}>
      {steps.map((step) => (variant === "card" ? <CardStep key={step.id} step={step} /> : <WidgetStep key={step.id} step={step} />))}
    </ol>
  );
});
