// The kanban: one column per status, cards moved by dragging them onto another column.
import { useRef, useState, type DragEvent } from "react";
import { cn } from "../../platform/ui/cn";
import { TicketCard } from "./TicketCard";
import { TICKET_STATUSES, type SupportTicket } from "./model";

export const TICKET_DRAG_TYPE = "text/ticket-id";

// Dragging from these inside a card would steal the control's own gesture.
const CONTROLS = "select, a, button, input, textarea, label";

export interface TicketBoardProps {
  tickets: readonly SupportTicket[];
  statusPending: boolean;
  onStatusChange(ticketId: string, status: string): void;
}

export function TicketBoard({ tickets, statusPending, onStatusChange }: TicketBoardProps) {
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [overColumn, setOverColumn] = useState<string | null>(null);
  // Enters minus leaves of the highlighted column: moving between its children enters one element
  // before leaving the other, so the count reaches zero only when the drag leaves the column.
  const depth = useRef(0);
  const over = useRef<string | null>(null);
  const highlight = (status: string | null) => {
    over.current = status;
    setOverColumn(status);
  };

  const startDrag = (event: DragEvent<HTMLElement>, ticketId: string) => {
    const control = event.target instanceof Element ? event.target.closest(CONTROLS) : null;
    if (control && event.currentTarget.contains(control)) {
      event.preventDefault();
      return;
    }
    event.dataTransfer.setData(TICKET_DRAG_TYPE, ticketId);
    event.dataTransfer.effectAllowed = "move";
    setDraggedId(ticketId);
  };
  const endDrag = () => {
    depth.current = 0;
    setDraggedId(null);
    highlight(null);
  };

  const drop = (event: DragEvent<HTMLElement>, status: string) => {
    event.preventDefault();
    const id = event.dataTransfer.getData(TICKET_DRAG_TYPE);
    endDrag();
    const ticket = tickets.find((t) => t.id === id);
    if (ticket && ticket.status !== status) onStatusChange(ticket.id, status);
  };

  return (
    <div data-testid="tickets-kanban-board" className="grid grid-cols-3 gap-3">
      {TICKET_STATUSES.map((column) => {
        const inColumn = tickets.filter((t) => t.status === column.id);
        return (
          <section
            key={column.id}
            data-testid={`tickets-column-${column.id}`}
            aria-label={column.label}
            data-highlighted={overColumn === column.id ? "true" : undefined}
            onDragEnter={() => {
              if (over.current !== column.id) depth.current = 0;
              depth.current += 1;
              highlight(column.id);
            }}
            onDragOver={(event) => {
              event.preventDefault();
              event.dataTransfer.dropEffect = "move";
            }}
            onDragLeave={() => {
              if (over.current !== column.id) return;
              depth.current -= 1;
              if (depth.current <= 0) highlight(null);
            }}
            onDrop={(event) => drop(event, column.id)}
            className={cn("min-h-32 space-y-2 rounded-lg border border-border bg-muted/30 p-2", overColumn === column.id && "border-primary bg-primary/10")}
          >
            <h4 className="flex items-center justify-between text-sm font-semibold">
              <span>{column.label}</span>
              <span className="text-xs text-muted-foreground">{inColumn.length}</span>
            </h4>
            {inColumn.length === 0 ? <p className="text-xs text-muted-foreground">No tickets</p> : null}
            {inColumn.map((ticket) => (
              <TicketCard
                key={ticket.id}
                ticket={ticket}
                statusPending={statusPending}
                dragging={draggedId === ticket.id}
                onStatusChange={onStatusChange}
                onDragStart={startDrag}
                onDragEnd={endDrag}
              />
            ))}
          </section>
        );
      })}
    </div>
  );
}
