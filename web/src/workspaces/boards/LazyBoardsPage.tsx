// The boards load with their first showing, not with the page.
import { lazyView } from "../../platform/lazyView";
import type { BoardsPageProps } from "./BoardsPage";

export const LazyBoardsPage = lazyView<BoardsPageProps>(() => import("./BoardsPage").then((m) => m.BoardsPage));
