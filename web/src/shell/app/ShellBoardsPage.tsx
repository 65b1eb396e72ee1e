// The boards view as the shell places it: the member's key, and whether the community's presenter
// is there to keep canvases in step (a canvas is local without it).
import { usePresenter } from "../../agents/usePresenter";
import { BoardsPage } from "../../workspaces/boards";
import type { Shell } from "./shell";

export function ShellBoardsPage({ shell }: { shell: Shell }) {
  const presenterUrl = shell.config?.presenterHttpUrl ?? "";
  const pubkey = shell.relay.publicKey;
  const presenter = usePresenter(presenterUrl, null, presenterUrl !== "", pubkey, shell.config?.kavelPublicHost);
  return <BoardsPage memberPubkey={pubkey} presenterConnected={presenter.connected} />;
}
