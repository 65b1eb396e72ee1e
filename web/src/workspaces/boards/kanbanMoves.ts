// Moving cards between a kanban board's columns by drag and drop.
import type { KanbanBoard, KanbanCard } from "./boardData";

/** The drag data type of a card: JSON {card, fromListId}. */
export const KANBAN_CARD_TYPE = "application/x-hxw-card";

export interface KanbanCardDrop {
  cardId: string;
  fromListId: string;
}

/** The drag data of a card leaving its column. */
export function kanbanDragData(card: KanbanCard, fromListId: string): string {
  return JSON.stringify({ card, fromListId });
}

/** What a drop names, or null when the data is not a card's (another application's drag, not JSON). */
export function readKanbanDrop(text: string | null | undefined): KanbanCardDrop | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const { card, fromListId } = value as { card?: unknown; fromListId?: unknown };
  const cardId = typeof card === "object" && card !== null ? (card as { id?: unknown }).id : undefined;
  if (typeof cardId !== "string" || typeof fromListId !== "string") return null;
  return { cardId, fromListId };
}

/**
 * The board after a drop on the column `toListId`. Only the board's own card moves: the one with
 * the dropped id in the column the drop names. The dropped record itself is never taken in, so a
 * card of another board or window, or one that is not where the drop says, changes nothing.
 * Dropping into the card's own column changes nothing either (columns keep their order).
 */
export function moveKanbanCard(board: KanbanBoard, drop: KanbanCardDrop, toListId: string): KanbanBoard {
  if (drop.fromListId === toListId) return board;
  const source = board.lists.find((l) => l.id === drop.fromListId);
  const moving = source?.cards.find((c) => c.id === drop.cardId);
  if (!source || !moving || !board.lists.some((l) => l.id === toListId)) return board;
  return {
    ...board,
    lists: board.lists.map((l) => {
      if (l === source) return { ...l, cards: l.cards.filter((c) => c !== moving) };
      if (l.id === toListId) return { ...l, cards: [...l.cards, moving] };
      return l;
    }),
  };
}
