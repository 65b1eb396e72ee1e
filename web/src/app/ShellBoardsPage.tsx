// The boards view as the shell places it: the member's key, and whether the community's presenter
// is there to keep canvases in step (a canvas is local without it).
import { BoardsPage } from "../workspaces/boards";
import type { Shell } from "./shell";

export function ShellBoardsPage({ shell }: { shell: Shell }) {
  return <BoardsPage memberPubkey={shell.relay.publicKey} presenterConnected={shell.presenter.presenter.connected} />;
}
