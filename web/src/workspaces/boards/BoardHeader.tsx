// The head of an open board: back to the list, the board's mark, its title and a line below.
import { ArrowLeft } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "../../platform/ui/Button";
import { boardsPath, navigateBoards } from "./boardsRoutes";

export function BoardHeader({ mark, title, subtitle }: { mark?: ReactNode; title: string; subtitle: string }) {
  return (
    <header className="flex items-center gap-3">
      <Button size="sm" variant="ghost" data-testid="boards-back" onClick={() => navigateBoards(boardsPath("list"))}>
        <ArrowLeft aria-hidden className="h-4 w-4" />
        Boards
      </Button>
      {mark}
      <div className="min-w-0">
        <h1 className="truncate text-lg font-semibold text-foreground">{title}</h1>
        <p className="truncate text-sm text-muted-foreground">{subtitle}</p>
      </div>
    </header>
  );
}
