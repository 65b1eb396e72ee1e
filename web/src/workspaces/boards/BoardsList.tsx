// The boards list: the canvases first, then the kanban boards, each a tile that opens its board.
import { SectionTitle } from "../../shell/pageLayout";
import { CANVAS_BOARDS, KANBAN_BOARDS, kanbanCardCount, type CanvasBoard, type KanbanBoard } from "./boardData";
import { boardsPath, navigateBoards } from "./boardsRoutes";
import { CatalogPage } from "./CatalogPage";

export const gradientStyle = ([from, to]: readonly [string, string]) => ({ backgroundImage: `linear-gradient(135deg, ${from}, ${to})` });

export function BoardIcon({ board, size = "h-10 w-10" }: { board: CanvasBoard; size?: string }) {
  const Icon = board.icon;
  return (
    <span aria-hidden className={`flex ${size} shrink-0 items-center justify-center rounded-lg text-white`} style={gradientStyle(board.gradient)}>
      <Icon className="h-5 w-5" />
    </span>
  );
}

export function CanvasBoardCard({ board }: { board: CanvasBoard }) {
  return (
    <button
      type="button"
      data-testid={`canvas-board-tile-${board.id}`}
      onClick={() => navigateBoards(boardsPath("canvas", board.id))}
      className="flex items-start gap-3 rounded-xl border border-border bg-card p-4 text-left transition-colors hover:bg-accent"
    >
      <BoardIcon board={board} />
      <span className="min-w-0">
        <span className="block font-medium text-foreground">{board.label}</span>
        <span className="mt-0.5 block text-sm text-muted-foreground">{board.description}</span>
      </span>
    </button>
  );
}

export function KanbanBoardCard({ board }: { board: KanbanBoard }) {
  return (
    <button
      type="button"
      data-testid={`hxw-board-tile-${board.id}`}
      onClick={() => navigateBoards(boardsPath("kanban", board.id))}
      className="overflow-hidden rounded-xl border border-border bg-card text-left transition-colors hover:bg-accent"
    >
      <span aria-hidden className="block h-10" style={gradientStyle(board.gradient)} />
      <span className="block p-3">
        <span className="block font-medium text-foreground">{board.name}</span>
        <span className="mt-0.5 block text-sm text-muted-foreground">{`${board.type} · ${kanbanCardCount(board)} cards`}</span>
      </span>
    </button>
  );
}

export function CanvasBoardsSection() {
  return (
    <section data-testid="canvas-boards-row" className="mb-8">
      <SectionTitle description="Click a card for the immersive real-time canvas.">Canvas</SectionTitle>
      <div className="grid grid-cols-1 gap-3 @2xl:grid-cols-2">
        {CANVAS_BOARDS.map((board) => (
          <CanvasBoardCard key={board.id} board={board} />
        ))}
      </div>
    </section>
  );
}

export function KanbanBoardsSection() {
  return (
    <section data-testid="hxw-boards-row">
      <SectionTitle description="Trello-style boards seeded from the HXW workspace list.">Workspace boards</SectionTitle>
      <div className="grid grid-cols-2 gap-3 @3xl:grid-cols-4">
        {KANBAN_BOARDS.map((board) => (
          <KanbanBoardCard key={board.id} board={board} />
        ))}
      </div>
    </section>
  );
}

export function BoardsList() {
  return (
    <CatalogPage testId="boards-page-content" title="Boards" description="Shared canvases first. Workspace boards from HXW underneath.">
      <CanvasBoardsSection />
      <KanbanBoardsSection />
    </CatalogPage>
  );
}
