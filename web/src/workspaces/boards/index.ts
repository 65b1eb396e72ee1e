export { BoardsPage, type BoardsPageProps } from "./BoardsPage";
export { BoardsRail } from "./BoardsRail";
export { CatalogPage, type CatalogPageProps } from "./CatalogPage";
export { CANVAS_BOARDS, KANBAN_BOARDS, PARTICIPANT_COLORS, findCanvasBoard, findKanbanBoard, cloneKanbanBoard } from "./boardData";
export type { CanvasBoard, KanbanBoard, KanbanCard, KanbanList } from "./boardData";
export { boardsPath, parseBoardsPath, navigateBoards, type BoardsLocation } from "./boardsRoutes";
