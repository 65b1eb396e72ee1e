// The frame around a board's surface: who is there, how the board is kept, and the stage.
import { useEffect, useState, type ReactNode } from "react";
import type { BoardStatus } from "./canvasSync";
import { transportFor, type CollaborationRoom } from "./collaborationTransport";
import type { Participant } from "./participants";

export interface CollaborationFrameProps {
  presence: readonly Participant[];
  room: CollaborationRoom;
  status: BoardStatus;
  testId: string;
  /** Centred on the stage when there are no children. */
  emptyLabel?: string;
  children?: ReactNode;
}

export const statusChipText = (status: BoardStatus) => (status === "local" ? "local · sync ready" : status);

export function CollaborationFrame({ presence, room, status, testId, emptyLabel, children }: CollaborationFrameProps) {
  const [transport] = useState(() => transportFor(room.kind));
  const { kind, roomId, title } = room;
  useEffect(() => {
    void transport.connect({ kind, roomId, title });
  }, [transport, kind, roomId, title]);
  useEffect(() => () => transport.disconnect(), [transport]);

  return (
    <div
      data-testid={testId}
      data-collaboration-adapter={transport.kind}
      data-collaboration-room={roomId}
      className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-xl border border-border bg-card"
    >
      <div data-testid="collaboration-presence" className="flex items-center gap-2 border-b border-border px-3 py-2">
        <ul className="flex min-w-0 flex-1 flex-wrap items-center gap-2">
          {presence.map((p) => (
            <li key={p.id} data-testid="collaboration-participant" data-self={p.self} className="flex items-center gap-1.5 rounded-full bg-muted px-2 py-0.5 text-xs text-foreground">
              <span aria-hidden className="h-2 w-2 rounded-full" style={{ backgroundColor: p.color }} />
              {p.self ? `${p.displayName} (you)` : p.displayName}
            </li>
          ))}
        </ul>
        <span data-testid="collaboration-sync-status" data-status={status} className="shrink-0 rounded-full border border-border px-2 py-0.5 text-[11px] font-medium uppercase tracking-wide text-muted-foreground">
          {statusChipText(status)}
        </span>
      </div>
      <div data-testid="canvas-collaboration-stage" className="relative isolate min-h-0 flex-1">
        {children ?? <div className="flex h-full items-center justify-center text-sm text-muted-foreground">{emptyLabel}</div>}
      </div>
    </div>
  );
}
