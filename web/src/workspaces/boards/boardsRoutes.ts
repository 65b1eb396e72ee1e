// Where the boards view is: the list, or one board, read from the address hash below "/boards".
import { useEffect, useState } from "react";
import { readHashRoute } from "../../platform/hashRouter";

export type BoardsSurface = "list" | "canvas" | "kanban";

export interface BoardsLocation {
  surface: BoardsSurface;
  boardId: string | null;
}

export const BOARDS_LIST: BoardsLocation = Object.freeze({ surface: "list", boardId: null });

/** The hash path of a surface: "/boards/canvas/<id>", "/boards/kanban/<id>", else "/boards". */
export function boardsPath(surface: BoardsSurface, boardId?: string | null): string {
  if (surface === "list" || !boardId) return "/boards";
  return `/boards/${surface}/${encodeURIComponent(boardId)}`;
}

/** The location a hash path names; anything that is not a board's path is the list. */
export function parseBoardsPath(path: string): BoardsLocation {
  const pieces = path.split("/").filter((piece) => piece !== "");
  const [root, surface, id] = pieces;
  if (root !== "boards" || (surface !== "canvas" && surface !== "kanban") || id === undefined) return BOARDS_LIST;
  try {
    return { surface, boardId: decodeURIComponent(id) };
  } catch {
    // A cut-off escape names no board.
    return BOARDS_LIST;
  }
}

/** Opens the path in a new history entry, unless the address already shows it. */
export function navigateBoards(path: string): void {
  if (window.location.hash === `#${path}`) return;
  window.history.pushState({ view: "boards" }, "", `#${path}`);
  window.dispatchEvent(new HashChangeEvent("hashchange"));
}

function currentBoardsLocation(): BoardsLocation {
  return parseBoardsPath(readHashRoute(window.location.hash).pathname);
}

/** The boards location of the address, read again on every hash change and history step. */
export function useBoardsLocation(): BoardsLocation {
  const [location, setLocation] = useState(currentBoardsLocation);
  useEffect(() => {
    const read = () => {
      const next = currentBoardsLocation();
      setLocation((previous) => (previous.surface === next.surface && previous.boardId === next.boardId ? previous : next));
    };
    read();
    window.addEventListener("hashchange", read);
    window.addEventListener("popstate", read);
    return () => {
      window.removeEventListener("hashchange", read);
      window.removeEventListener("popstate", read);
    };
  }, []);
  return location;
}
