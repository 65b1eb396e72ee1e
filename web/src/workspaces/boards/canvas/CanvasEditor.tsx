// The canvas of a board, synced through the community's presenter when it can be, else local.
// This module and everything it imports load only when a canvas opens (the kit is large).
import { useCallback } from "react";
import { useHostRegistry, useServiceConfig } from "../../../shell/communitySwitch/hooks";
import { canvasSyncMode, type BoardStatus } from "../canvasSync";
import type { Participant } from "../participants";
import { HostSyncCanvas } from "./HostSyncCanvas";
import { LocalCanvas } from "./LocalCanvas";

export interface CanvasEditorProps {
  roomId: string;
  memberPubkey: string;
  presenterConnected: boolean;
  displayName: string;
  onStatus: (status: BoardStatus) => void;
  onPresence: (presence: Participant[]) => void;
}

export default function CanvasEditor({ roomId, memberPubkey, presenterConnected, displayName, onStatus, onPresence }: CanvasEditorProps) {
  const presenterUrl = useServiceConfig()?.presenterHttpUrl ?? "";
  const hostOrigin = useHostRegistry().activeHost?.hostOrigin ?? "";
  const mode = canvasSyncMode({ presenterUrl, pubkey: memberPubkey, presenterConnected });
  const onLocalReady = useCallback(() => onStatus("local"), [onStatus]);
  return (
    // Its own stacking context: the kit's panels carry high z-indexes, which must not rise above
    // the page's dialogs and gate screens.
    <div data-testid="tldraw-editor" data-canvas-mode={mode} className="absolute inset-0 isolate">
      {mode === "host" ? (
        <HostSyncCanvas
          key={`${hostOrigin} ${roomId}`}
          presenterUrl={presenterUrl.trim()}
          hostOrigin={hostOrigin}
          roomId={roomId}
          memberPubkey={memberPubkey.trim()}
          displayName={displayName}
          onStatus={onStatus}
          onPresence={onPresence}
        />
      ) : (
        <LocalCanvas key={`${hostOrigin} ${roomId}`} hostOrigin={hostOrigin} roomId={roomId} displayName={displayName} onReady={onLocalReady} />
      )}
    </div>
  );
}
