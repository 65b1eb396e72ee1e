// A canvas board: its head, then the collaboration frame around the canvas. The canvas itself
// (the whiteboard kit) loads with the first board opened.
import { Suspense, lazy, useMemo, useState } from "react";
import { useSettings } from "../../platform/settings";
import type { CanvasBoard } from "./boardData";
import { BoardIcon } from "./BoardsList";
import { BoardHeader } from "./BoardHeader";
import type { BoardStatus } from "./canvasSync";
import { CanvasOverlay } from "./CanvasOverlay";
import type { CollaborationRoom } from "./collaborationTransport";
import { CollaborationFrame } from "./CollaborationFrame";
import { boardParticipants, type Participant } from "./participants";

const CanvasEditor = lazy(() => import("./canvas/CanvasEditor"));

export interface CanvasBoardDetailProps {
  board: CanvasBoard;
  memberPubkey: string;
  presenterConnected: boolean;
}

export function CanvasBoardDetail({ board, memberPubkey, presenterConnected }: CanvasBoardDetailProps) {
  const displayName = useSettings().profile.displayName.trim() || "Member";
  const [status, setStatus] = useState<BoardStatus>("local");
  const [peers, setPeers] = useState<Participant[]>([]);
  const room = useMemo<CollaborationRoom>(() => ({ kind: "canvas", roomId: board.roomId, title: board.label }), [board]);
  const defaultPresence = useMemo(() => boardParticipants([displayName, ...board.collaborators]), [displayName, board]);
  // Peers are known only from a synced canvas; a fallback or local one keeps the default presence.
  const presence = status === "live" && peers.length > 0 ? peers : defaultPresence;

  return (
    <div data-testid="canvas-board-detail" className="flex h-full min-h-0 flex-col gap-4 p-6">
      <BoardHeader mark={<BoardIcon board={board} />} title={board.label} subtitle={board.description} />
      <CollaborationFrame presence={presence} room={room} status={status} testId="canvas-collaboration-container">
        <Suspense fallback={<CanvasOverlay />}>
          <CanvasEditor
            roomId={board.roomId}
            memberPubkey={memberPubkey}
            presenterConnected={presenterConnected}
            displayName={displayName}
            onStatus={setStatus}
            onPresence={setPeers}
          />
        </Suspense>
      </CollaborationFrame>
    </div>
  );
}
