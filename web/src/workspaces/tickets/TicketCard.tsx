// One ticket on the board: what it is about, who filed it, its screenshot, and its status.
import type { DragEvent, MouseEvent } from "react";
import { isNativeShell } from "../../platform/bridge";
import { cn } from "../../platform/ui/cn";
import { normalizeLinkUrl } from "../../chat/links";
import { openExternalLink } from "../../platform/openUrl";
import { DEFAULT_TICKET_SEVERITY, TICKET_STATUSES, areaLabel, severityClassName, type SupportTicket } from "./model";

export interface TicketCardProps {
  ticket: SupportTicket;
  /** A status change is under way (on any card). */
  statusPending: boolean;
  dragging: boolean;
  onStatusChange(ticketId: string, status: string): void;
  onDragStart(event: DragEvent<HTMLElement>, ticketId: string): void;
  onDragEnd(): void;
}

/** A screenshot shown only when it is an image carried in the ticket itself. */
export function screenshotThumbnail(url: string | null | undefined): string | null {
  return typeof url === "string" && url.startsWith("data:image/") ? url : null;
}

function openInBrowser(event: MouseEvent<HTMLAnchorElement>, href: string) {
  // The desktop window keeps to the app: the system's browser opens the card there.
  if (!isNativeShell()) return;
  event.preventDefault();
  openExternalLink(href);
}

export function TicketCard({ ticket, statusPending, dragging, onStatusChange, onDragStart, onDragEnd }: TicketCardProps) {
  const severity = ticket.severity || DEFAULT_TICKET_SEVERITY;
  const factoryHref = ticket.factoryCardUrl ? normalizeLinkUrl(ticket.factoryCardUrl) : undefined;
  const thumbnail = screenshotThumbnail(ticket.screenshotDataUrl);
  return (
    <article
      data-testid={`ticket-card-${ticket.id}`}
      draggable
      onDragStart={(event) => onDragStart(event, ticket.id)}
      onDragEnd={onDragEnd}
      className={cn("space-y-1 rounded-md border border-border bg-background p-2 text-sm shadow-xs", dragging && "opacity-50")}
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <p className="font-medium break-words">{ticket.title}</p>
          <p className="text-xs">
            <span className={cn("font-semibold", severityClassName(severity))}>{severity.toUpperCase()}</span>
            <span className="text-muted-foreground"> · {areaLabel(ticket.area)}</span>
          </p>
          {ticket.reporterName ? <p className="text-xs text-muted-foreground">{ticket.reporterName}</p> : null}
        </div>
        {thumbnail ? <img src={thumbnail} alt="" width={40} height={40} className="h-10 w-10 rounded-sm object-cover" /> : null}
      </div>
      <p className="line-clamp-3 text-xs whitespace-pre-wrap text-muted-foreground">{ticket.repro}</p>
      <p className="text-xs text-muted-foreground">
        {ticket.appVersion ? `v${ticket.appVersion}` : null}
        {ticket.selectedBot ? ` · ${ticket.selectedBot}` : null}
      </p>
      <div className="flex items-center justify-between gap-2">
        {factoryHref ? (
          <a
            data-testid={`ticket-factory-link-${ticket.id}`}
            href={factoryHref}
            target="_blank"
            rel="noopener noreferrer"
            referrerPolicy="no-referrer"
            onClick={(event) => openInBrowser(event, factoryHref)}
            className="text-xs text-primary underline"
          >
            Factory board
          </a>
        ) : (
          <span />
        )}
        <label className="text-xs">
          <span className="sr-only">Move ticket</span>
          <select
            aria-label={`Status for ${ticket.title}`}
            value={ticket.status}
            disabled={statusPending}
            onChange={(event) => onStatusChange(ticket.id, event.target.value)}
            className="rounded-sm border border-border bg-background px-1 py-0.5"
          >
            {TICKET_STATUSES.map((s) => (
              <option key={s.id} value={s.id}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
      </div>
    </article>
  );
}
