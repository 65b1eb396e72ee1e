// Who owns the current turn in a channel with several agents, and the menu that hands it to
// another one.
import { Hand } from "lucide-react";
import { useState } from "react";
import type { ShellAgent, TurnOwner } from "../turnOwner";
import { Button } from "../../platform/ui/Button";
import { useEscapeKey } from "../../platform/ui/escapeKey";

export interface TurnOwnerBarProps {
  owner: TurnOwner;
  /** The agents in the conversation, the owner among them. */
  agents: readonly ShellAgent[];
  onHandOff(agent: ShellAgent): void;
}

export function TurnOwnerBar({ owner, agents, onHandOff }: TurnOwnerBarProps) {
  const [open, setOpen] = useState(false);
  const others = agents.filter((agent) => agent.id !== owner.id);
  const menuOpen = open && others.length > 0;
  useEscapeKey(() => setOpen(false), menuOpen);
  return (
    <div data-testid="turn-owner-bar" data-owner={owner.id} className="relative flex items-center gap-2 text-xs">
      <span data-testid="turn-owner-chip" className="inline-flex items-center gap-1 rounded-full bg-muted px-2 py-1 text-foreground">
        <Hand aria-hidden="true" className="h-3.5 w-3.5" />
        {`${owner.label} owns this turn`}
      </span>
      {others.length > 0 ? (
        <Button data-testid="turn-owner-handoff" size="sm" variant="outline" aria-expanded={menuOpen} onClick={() => setOpen((value) => !value)}>
          Hand off
        </Button>
      ) : null}
      {menuOpen ? (
        <div
          data-testid="turn-owner-handoff-menu"
          role="menu"
          className="absolute top-full right-0 z-20 mt-1 flex min-w-40 flex-col rounded-md border border-border bg-background p-1 shadow-md"
        >
          {others.map((agent) => (
            <button
              key={agent.id}
              type="button"
              role="menuitem"
              data-testid={`turn-owner-hand-to-${agent.id}`}
              className="rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent"
              onClick={() => {
                setOpen(false);
                onHandOff(agent);
              }}
            >
              {`Hand to ${agent.label}`}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
