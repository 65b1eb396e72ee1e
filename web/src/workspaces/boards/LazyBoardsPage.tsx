// The boards load with their first showing, not with the page.
import { Suspense, lazy } from "react";
import type { BoardsPageProps } from "./BoardsPage";

const BoardsPage = lazy(() => import("./BoardsPage").then((m) => ({ default: m.BoardsPage })));

export function LazyBoardsPage(props: BoardsPageProps) {
  return (
    <Suspense fallback={null}>
      <BoardsPage {...props} />
    </Suspense>
  );
}
