import { Button } from "../platform/ui/Button";
import type { Approval } from "./presenterTypes";

export interface ApprovalCardProps {
  approval: Approval;
  /** While the decision is on its way, neither button can be pressed again. */
  deciding: boolean;
  onAllow: () => void;
  onDeny: () => void;
}

/** A bot's request to use the computer desk or a connector, with the member's two answers. */
export function ApprovalCard({ approval, deciding, onAllow, onDeny }: ApprovalCardProps) {
  return (
    <div
      data-testid="agent-approval-card"
      data-approval-kind={approval.kind}
      role="group"
      aria-label="Needs your approval"
      className="mx-4 mb-2 flex flex-wrap items-center gap-3 rounded-lg border border-border bg-card px-4 py-3 text-card-foreground"
    >
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium">Needs your approval</p>
        <p className="text-sm break-words text-muted-foreground">{approval.summary}</p>
      </div>
      <div className="flex shrink-0 gap-2">
        <Button size="sm" data-testid="agent-approval-allow" disabled={deciding} onClick={onAllow}>
          Allow
        </Button>
        <Button size="sm" variant="outline" data-testid="agent-approval-deny" disabled={deciding} onClick={onDeny}>
          Deny
        </Button>
      </div>
    </div>
  );
}
