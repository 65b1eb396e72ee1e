// The boards view: the list, or the board the address names (an unknown one shows the list).
import { findCanvasBoard, findKanbanBoard } from "./boardData";
import { BoardsList } from "./BoardsList";
import { useBoardsLocation } from "./boardsRoutes";
import { CanvasBoardDetail } from "./CanvasBoardDetail";
import { KanbanBoardDetail } from "./KanbanBoardDetail";

export interface BoardsPageProps {
  memberPubkey: string | null | undefined;
  presenterConnected: boolean;
}

export function BoardsPage({ memberPubkey, presenterConnected }: BoardsPageProps) {
  const location = useBoardsLocation();
  const canvas = location.surface === "canvas" ? findCanvasBoard(location.boardId) : undefined;
  if (canvas) return <CanvasBoardDetail key={canvas.id} board={canvas} memberPubkey={memberPubkey ?? ""} presenterConnected={presenterConnected} />;
  const kanban = location.surface === "kanban" ? findKanbanBoard(location.boardId) : undefined;
  if (kanban) return <KanbanBoardDetail key={kanban.id} board={kanban} />;
  return <BoardsList />;
}
