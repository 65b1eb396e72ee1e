// The header buttons of an agent conversation: the voice call and the computer desk.
import { Monitor, Phone, PhoneOff } from "lucide-react";
import { cn } from "../../platform/ui/cn";

export interface AgentHeaderActionsProps {
  callOpen: boolean;
  onToggleCall: () => void;
  computerOpen: boolean;
  onToggleComputer: () => void;
}

const BUTTON =
  "inline-flex h-8 items-center gap-1.5 rounded-md px-2 text-sm text-muted-foreground hover:bg-muted hover:text-foreground focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring";

export function AgentHeaderActions({ callOpen, onToggleCall, computerOpen, onToggleComputer }: AgentHeaderActionsProps) {
  const CallIcon = callOpen ? PhoneOff : Phone;
  return (
    <div data-testid="desk-session-actions" className="flex items-center gap-1">
      <button
        type="button"
        data-testid="desk-call-toggle"
        aria-label={callOpen ? "End call" : "Start call"}
        title={callOpen ? "End call" : "Call"}
        aria-pressed={callOpen}
        onClick={onToggleCall}
        className={cn(BUTTON, callOpen && "bg-destructive/10 text-destructive hover:bg-destructive/15 hover:text-destructive")}
      >
        <CallIcon aria-hidden="true" className="h-4 w-4" />
      </button>
      <button
        type="button"
        data-testid="desk-computer-toggle"
        aria-label={computerOpen ? "Hide computer" : "Show computer"}
        title="Computer"
        aria-pressed={computerOpen}
        onClick={onToggleComputer}
        className={cn(BUTTON, computerOpen && "bg-accent text-accent-foreground")}
      >
        <Monitor aria-hidden="true" className="h-4 w-4" />
      </button>
    </div>
  );
}
