// The sidebar's rail while the boards view is open: every board, the one on screen marked.
import { Columns3, Compass, LayoutGrid } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "../../platform/ui/cn";
import { CANVAS_BOARDS, KANBAN_BOARDS } from "./boardData";
import { boardsPath, navigateBoards, useBoardsLocation, type BoardsSurface } from "./boardsRoutes";

function RailButton({ testId, active, onClick, children }: { testId: string; active?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      data-testid={testId}
      data-active={active === undefined ? undefined : String(active)}
      onClick={onClick}
      className={cn(
        "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm text-muted-foreground hover:bg-accent hover:text-accent-foreground",
        active && "bg-accent font-medium text-foreground",
      )}
    >
      {children}
    </button>
  );
}

const RailHeading = ({ children }: { children: ReactNode }) => (
  <p className="px-2 pt-3 pb-1 text-[11px] font-semibold tracking-wide text-muted-foreground uppercase">{children}</p>
);

export function BoardsRail() {
  const location = useBoardsLocation();
  const isShown = (surface: BoardsSurface, id: string) => location.surface === surface && location.boardId === id;
  return (
    <nav data-testid="boards-rail-list" aria-label="Boards" className="px-2 py-1">
      <RailButton testId="boards-rail-all" onClick={() => navigateBoards(boardsPath("list"))}>
        <LayoutGrid aria-hidden className="h-4 w-4" />
        All boards
      </RailButton>
      <RailHeading>Canvas</RailHeading>
      {CANVAS_BOARDS.map((board) => (
        <RailButton key={board.id} testId={`boards-rail-canvas-${board.id}`} active={isShown("canvas", board.id)} onClick={() => navigateBoards(boardsPath("canvas", board.id))}>
          <Compass aria-hidden className="h-4 w-4" />
          <span className="truncate">{board.label}</span>
        </RailButton>
      ))}
      <RailHeading>Workspace</RailHeading>
      {KANBAN_BOARDS.map((board) => (
        <RailButton key={board.id} testId={`boards-rail-kanban-${board.id}`} active={isShown("kanban", board.id)} onClick={() => navigateBoards(boardsPath("kanban", board.id))}>
          <Columns3 aria-hidden className="h-4 w-4" />
          <span className="truncate">{board.name}</span>
        </RailButton>
      ))}
    </nav>
  );
}
