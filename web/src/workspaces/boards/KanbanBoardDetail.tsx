// A kanban board: its columns side by side, cards moved between them by drag and drop. Moves live
// as long as the screen does; nothing is stored.
import { useMemo, useState, type DragEvent } from "react";
import { cloneKanbanBoard, type KanbanBoard, type KanbanCard, type KanbanList } from "./boardData";
import { BoardHeader } from "./BoardHeader";
import type { CollaborationRoom } from "./collaborationTransport";
import { CollaborationFrame } from "./CollaborationFrame";
import { KANBAN_CARD_TYPE, kanbanDragData, moveKanbanCard, readKanbanDrop } from "./kanbanMoves";
import { boardParticipants } from "./participants";

const KANBAN_PRESENCE = boardParticipants(["Robin", "Sasha"]);

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

function CardTile({ card, listId }: { card: KanbanCard; listId: string }) {
  return (
    <li
      draggable
      data-testid={`kanban-card-${card.id}`}
      onDragStart={(event) => {
        event.dataTransfer.setData(KANBAN_CARD_TYPE, kanbanDragData(card, listId));
        event.dataTransfer.effectAllowed = "move";
      }}
      className="cursor-grab rounded-lg border border-border bg-background p-3 shadow-xs active:cursor-grabbing"
    >
      <p className="text-sm font-medium text-foreground">{card.name}</p>
      <p className="mt-0.5 text-xs text-muted-foreground">{card.description}</p>
      {card.tag && <span className="mt-2 inline-block rounded-full bg-muted px-2 py-0.5 text-[11px] text-foreground">{card.tag}</span>}
    </li>
  );
}

function Column({ list, onDrop }: { list: KanbanList; onDrop: (event: DragEvent, listId: string) => void }) {
  return (
    <section
      data-testid={`kanban-column-${list.id}`}
      onDragOver={(event) => {
        event.preventDefault();
        event.dataTransfer.dropEffect = "move";
      }}
      onDrop={(event) => onDrop(event, list.id)}
      className="flex w-[18rem] shrink-0 flex-col rounded-xl bg-muted/60 p-3"
    >
      <header className="mb-2 flex items-center justify-between text-sm font-medium text-foreground">
        <span>{list.name}</span>
        <span data-testid={`kanban-column-count-${list.id}`} className="text-xs text-muted-foreground">
          {list.cards.length}
        </span>
      </header>
      <ul className="flex min-h-16 flex-col gap-2">
        {list.cards.map((card) => (
          <CardTile key={card.id} card={card} listId={list.id} />
        ))}
      </ul>
    </section>
  );
}

export function KanbanBoardDetail({ board: staticBoard }: { board: KanbanBoard }) {
  const [board, setBoard] = useState(() => cloneKanbanBoard(staticBoard));
  const room = useMemo<CollaborationRoom>(() => ({ kind: "kanban", roomId: `kanban:${staticBoard.id}`, title: staticBoard.name }), [staticBoard]);
  const onDrop = (event: DragEvent, listId: string) => {
    event.preventDefault();
    const drop = readKanbanDrop(event.dataTransfer.getData(KANBAN_CARD_TYPE));
    if (drop) setBoard((current) => moveKanbanCard(current, drop, listId));
  };
  return (
    <div data-testid="kanban-board-detail" className="flex h-full min-h-0 flex-col gap-4 p-6">
      <BoardHeader title={board.name} subtitle={`${capitalised(board.type)} board`} />
      <CollaborationFrame presence={KANBAN_PRESENCE} room={room} status="local" testId="kanban-collaboration-container">
        <div data-testid="kanban-columns" className="flex h-full gap-3 overflow-x-auto p-4">
          {board.lists.map((list) => (
            <Column key={list.id} list={list} onDrop={onDrop} />
          ))}
        </div>
      </CollaborationFrame>
    </div>
  );
}
