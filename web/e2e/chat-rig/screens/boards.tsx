// The boards view of the active community as the shell places it: the rail beside the page, the
// member's key, and the presenter's connection from the live presenter client. The address hash
// ("#/boards/canvas/strategy") picks the board; `window.boardsRig` reads what the test needs.
import { useEffect, useMemo } from "react";
import { usePresenter } from "../../../src/agents/usePresenter";
import { resolveServiceConfig } from "../../../src/platform/serviceConfig";
import { BoardsPage, BoardsRail } from "../../../src/workspaces/boards";
import type { ChatRigScreenProps } from "../rig";

declare global {
  interface Window {
    boardsRig?: { presenterConnected: boolean };
  }
}

export default function BoardsRigScreen({ relay, tenantUrl }: ChatRigScreenProps) {
  const config = useMemo(() => resolveServiceConfig(tenantUrl), [tenantUrl]);
  const presenter = usePresenter(config.presenterHttpUrl, null, true, relay.publicKey, config.kavelPublicHost);
  useEffect(() => {
    window.boardsRig = { presenterConnected: presenter.connected };
  }, [presenter.connected]);
  return (
    <div className="flex h-screen bg-background text-foreground">
      <aside className="w-60 shrink-0 overflow-y-auto border-r border-border" data-testid="rig-boards-rail" data-presenter-connected={presenter.connected}>
        <BoardsRail />
      </aside>
      <main className="min-w-0 flex-1">
        <BoardsPage memberPubkey={relay.publicKey} presenterConnected={presenter.connected} />
      </main>
    </div>
  );
}
