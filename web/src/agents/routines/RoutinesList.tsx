// The routines of the agent in view, as the desk shows them: under the desk each row unfolds its
// trigger history, on the Routines tab a row opens the routine in the form.
import { ChevronDown, ChevronRight, CirclePause, CirclePlay } from "lucide-react";
import { useState, type KeyboardEvent } from "react";
import { directoryErrorMessage, routineRunSummary, routineScheduleSummary, type Routine } from "../../directory/client";
import { agentSlugOrDefault } from "../../chat/agentIdentity";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { useBotRoutines } from "./routineQueries";

export interface RoutinesListProps {
  directoryHttpUrl: string;
  communityHost: string;
  pubkey: string | null | undefined;
  /** The agent conversation's id; its routines are those of `agentSlugOrDefault` of it. */
  botId: string | null | undefined;
  /** Rows unfold their trigger history instead of opening. */
  history?: boolean;
  onOpen?(routine: Routine): void;
  /** Offers "Add routine" (and "Create routine" when empty). */
  onAdd?(): void;
}

export function RoutinesList({ directoryHttpUrl, communityHost, pubkey, botId, history = false, onOpen, onAdd }: RoutinesListProps) {
  const botSlug = agentSlugOrDefault(botId);
  const routines = useBotRoutines({ directoryHttpUrl, communityHost, pubkey, botSlug });
  const [expanded, setExpanded] = useState<string | null>(null);

  const choose = (routine: Routine) => {
    if (history) setExpanded((open) => (open === routine.id ? null : routine.id));
    else onOpen?.(routine);
  };

  return (
    <div data-testid="bot-routines-list" data-bot-slug={botSlug} className="flex flex-col gap-2 text-sm">
      <div className="flex items-center justify-between">
        <h3 className="text-sm font-semibold text-foreground">Routines</h3>
        {onAdd ? (
          <Button size="sm" variant="ghost" data-testid="bot-routines-add" aria-label="Add routine" onClick={onAdd}>
            Add routine
          </Button>
        ) : null}
      </div>
      <RoutinesBody
        signedIn={Boolean(pubkey)}
        loading={routines.isPending}
        error={routines.isError ? directoryErrorMessage(routines.error, "list") : null}
        routines={routines.data ?? []}
        history={history}
        expanded={expanded}
        onChoose={choose}
        onAdd={onAdd}
      />
    </div>
  );
}

interface RoutinesBodyProps {
  signedIn: boolean;
  loading: boolean;
  error: string | null;
  routines: readonly Routine[];
  history: boolean;
  expanded: string | null;
  onChoose(routine: Routine): void;
  onAdd?(): void;
}

function RoutinesBody({ signedIn, loading, error, routines, history, expanded, onChoose, onAdd }: RoutinesBodyProps) {
  if (!signedIn) {
    return (
      <p data-testid="bot-routines-sign-in" className="text-muted-foreground">
        Sign in to view and manage Host routines.
      </p>
    );
  }
  if (loading) return <p data-testid="bot-routines-loading" className="text-muted-foreground">Loading routines…</p>;
  if (error) {
    return (
      <p data-testid="bot-routines-error" role="alert" className="text-destructive">
        {error}
      </p>
    );
  }
  if (routines.length === 0) {
    return (
      <div data-testid="bot-routines-empty" className="flex flex-col items-start gap-2 text-muted-foreground">
        <p>No routines yet</p>
        {onAdd ? (
          <Button size="sm" variant="outline" data-testid="bot-routines-empty-create" onClick={onAdd}>
            Create routine
          </Button>
        ) : null}
      </div>
    );
  }
  return (
    <ul className="flex flex-col gap-1">
      {routines.map((routine) => (
        <li key={routine.id}>
          <RoutineRow routine={routine} history={history} open={expanded === routine.id} onChoose={onChoose} />
          {history && expanded === routine.id ? <TriggerHistory routine={routine} /> : null}
        </li>
      ))}
    </ul>
  );
}

function RoutineRow({ routine, history, open, onChoose }: { routine: Routine; history: boolean; open: boolean; onChoose(routine: Routine): void }) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    onChoose(routine);
  };
  const Icon = history ? (open ? ChevronDown : ChevronRight) : routine.enabled ? CirclePlay : CirclePause;
  return (
    <div
      role="button"
      tabIndex={0}
      aria-expanded={history ? open : undefined}
      data-testid={`routine-row-${routine.id}`}
      onClick={() => onChoose(routine)}
      onKeyDown={onKeyDown}
      className="flex cursor-pointer items-start gap-2 rounded-md px-2 py-1.5 hover:bg-accent focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
    >
      <Icon aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" />
      <span className="min-w-0">
        <span className="block truncate font-medium text-foreground">{routine.name}</span>
        <span className={cn("block truncate text-xs text-muted-foreground", !routine.enabled && "italic")}>{routineScheduleSummary(routine)}</span>
      </span>
    </div>
  );
}

function TriggerHistory({ routine }: { routine: Routine }) {
  const entries = routineRunSummary(routine);
  return (
    <div data-testid={`routine-trigger-history-${routine.id}`} className="ml-8 flex flex-col gap-0.5 pb-1 text-xs text-muted-foreground">
      {entries.length === 0 ? (
        <span data-testid={`routine-trigger-empty-${routine.id}`}>No triggers yet</span>
      ) : (
        entries.map((entry) => (
          <span key={entry.at} data-testid={`routine-trigger-stamp-${routine.id}`} data-at={entry.at}>
            {entry.label}
          </span>
        ))
      )}
    </div>
  );
}
