// The forecast board: a column per stage of the pipeline and a card per opportunity. A card moves
// by its stage select or by dragging it onto another column.
import { useRef, useState, type DragEvent, type MouseEvent } from "react";
import { cn } from "../../platform/ui/cn";
import { INPUT_CLASS } from "./fields";
import { formatUsd, type SalesOpportunity, type SalesPipeline, type SalesStage } from "./model";

export const OPPORTUNITY_DRAG_TYPE = "text/opportunity-id";

export interface ForecastBoardProps {
  pipeline: SalesPipeline;
  /** A stage move is on its way: the selects wait. */
  moving: boolean;
  onMove(opportunity: SalesOpportunity, salesStageId: string): void;
  onOpen(opportunity: SalesOpportunity): void;
}

const isControl = (target: EventTarget | null) => target instanceof Element && target.closest("select, button") !== null;

function OpportunityCard({
  opportunity,
  stages,
  moving,
  dragging,
  onMove,
  onOpen,
  onDragState,
}: {
  opportunity: SalesOpportunity;
  stages: readonly SalesStage[];
  moving: boolean;
  dragging: boolean;
  onMove(salesStageId: string): void;
  onOpen(): void;
  onDragState(dragging: boolean): void;
}) {
  // The element a drag begins on: dragstart itself names the card, not the control under the pointer.
  const pressedOnControl = useRef(false);
  const startDrag = (event: DragEvent<HTMLDivElement>) => {
    if (pressedOnControl.current || (isControl(event.target) && event.target !== event.currentTarget)) {
      event.preventDefault();
      return;
    }
    event.dataTransfer.setData(OPPORTUNITY_DRAG_TYPE, opportunity.id);
    event.dataTransfer.effectAllowed = "move";
    onDragState(true);
  };
  const click = (event: MouseEvent<HTMLDivElement>) => {
    if (!isControl(event.target)) onOpen();
  };
  const byline = opportunity.companyLabel || opportunity.primaryContactName || "—";
  return (
    <div
      data-testid={`sales-opportunity-${opportunity.id}`}
      data-stage-id={opportunity.salesStageId}
      draggable
      role="button"
      tabIndex={0}
      className={cn("cursor-grab space-y-2 rounded-md border border-border bg-card p-3 text-sm shadow-xs", dragging && "opacity-50")}
      onMouseDown={(e) => (pressedOnControl.current = isControl(e.target))}
      onMouseUp={() => (pressedOnControl.current = false)}
      onDragStart={startDrag}
      onDragEnd={() => {
        pressedOnControl.current = false;
        onDragState(false);
      }}
      onClick={click}
      onKeyDown={(e) => {
        if (e.target === e.currentTarget && (e.key === "Enter" || e.key === " ")) {
          e.preventDefault();
          onOpen();
        }
      }}
    >
      <div className="font-medium text-foreground">{opportunity.label}</div>
      <div className="flex items-center justify-between gap-2 text-xs text-muted-foreground">
        <span className="truncate">{byline}</span>
        <span className="shrink-0 font-medium text-foreground">{formatUsd(opportunity.estimatedAmount)}</span>
      </div>
      <label className="block">
        <span className="sr-only">Move to stage</span>
        <select
          aria-label={`Stage for ${opportunity.label}`}
          className={cn(INPUT_CLASS, "py-1 text-xs")}
          value={opportunity.salesStageId}
          disabled={moving}
          onChange={(e) => onMove(e.target.value)}
        >
          {stages.map((stage) => (
            <option key={stage.id} value={stage.id}>
              {stage.label}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}

export function ForecastBoard({ pipeline, moving, onMove, onOpen }: ForecastBoardProps) {
  const [over, setOver] = useState<string | null>(null);
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const { stages, opportunities } = pipeline;

  const dragOver = (event: DragEvent<HTMLElement>, stageId: string) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    if (over !== stageId) setOver(stageId);
  };
  const dragLeave = (event: DragEvent<HTMLElement>, stageId: string) => {
    // Leaving a card inside the column is not leaving the column.
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setOver((now) => (now === stageId ? null : now));
  };
  const drop = (event: DragEvent<HTMLElement>, stageId: string) => {
    event.preventDefault();
    setOver(null);
    const id = event.dataTransfer.getData(OPPORTUNITY_DRAG_TYPE);
    const opportunity = opportunities.find((o) => o.id === id);
    if (opportunity && opportunity.salesStageId !== stageId) onMove(opportunity, stageId);
  };

  return (
    <div data-testid="sales-pipeline-board" className="overflow-x-auto pb-2">
      <div data-testid="sales-forecast-board" className="grid auto-cols-[minmax(13rem,1fr)] grid-flow-col gap-3">
        {stages.map((stage) => {
          const inStage = opportunities.filter((o) => o.salesStageId === stage.id);
          return (
            <section
              key={stage.id}
              data-testid={`sales-pipeline-stage-${stage.id}`}
              data-drop-target={over === stage.id}
              className={cn("flex min-h-40 flex-col gap-2 rounded-lg border border-border bg-muted/30 p-2", over === stage.id && "border-primary bg-primary/10")}
              onDragOver={(e) => dragOver(e, stage.id)}
              onDragEnter={(e) => dragOver(e, stage.id)}
              onDragLeave={(e) => dragLeave(e, stage.id)}
              onDrop={(e) => drop(e, stage.id)}
            >
              <header className="flex items-center justify-between px-1 text-sm">
                <h3 className="font-semibold text-foreground">{stage.label}</h3>
                <span data-testid={`sales-pipeline-stage-count-${stage.id}`} className="text-xs text-muted-foreground">
                  {inStage.length}
                </span>
              </header>
              {inStage.map((o) => (
                <OpportunityCard
                  key={o.id}
                  opportunity={o}
                  stages={stages}
                  moving={moving}
                  dragging={draggingId === o.id}
                  onMove={(salesStageId) => onMove(o, salesStageId)}
                  onOpen={() => onOpen(o)}
                  onDragState={(dragging) => setDraggingId(dragging ? o.id : null)}
                />
              ))}
            </section>
          );
        })}
      </div>
    </div>
  );
}
