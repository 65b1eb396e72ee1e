// The canvas of a board, synced through the community's presenter when it can be, else local.
// This module and everything it imports load only when a canvas opens (the kit is large).
import { useCallback, useMemo, useState } from "react";
import { communityImageOrigins } from "../../../chat/media/communityImages";
import { useHostRegistry, useServiceConfig } from "../../../shell/communitySwitch/hooks";
import { canvasAssetStore, canvasSyncMode, type BoardStatus } from "../canvasSync";
import type { Participant } from "../participants";
import { CanvasImageOrigins } from "./bookmarkShape";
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
  const config = useServiceConfig();
  const presenterUrl = config?.presenterHttpUrl ?? "";
  // One store per set of origins: the kit's sync client and a local store keep the one they got.
  const origins = communityImageOrigins(config).join(" ");
  const imageOrigins = useMemo(() => origins.split(" ").filter(Boolean), [origins]);
  const assets = useMemo(() => canvasAssetStore(imageOrigins), [imageOrigins]);
  const hostOrigin = useHostRegistry().activeHost?.hostOrigin ?? "";
  const wanted = canvasSyncMode({ presenterUrl, pubkey: memberPubkey, presenterConnected });
  // Once synced, the canvas leaves sync only by its own fallback (a kit error or the watchdog):
  // a late health check of the presenter must not throw away the live canvas and what is drawn
  // on it. A new presenter or member starts over.
  const hostKey = `${presenterUrl.trim()}\n${memberPubkey.trim()}`;
  const [hostFor, setHostFor] = useState<string | null>(null);
  if (wanted === "host" && hostFor !== hostKey) setHostFor(hostKey);
  const mode = wanted === "host" || hostFor === hostKey ? "host" : "local";
  const onLocalReady = useCallback(() => onStatus("local"), [onStatus]);
  return (
    // Its own stacking context: the kit's panels carry high z-indexes, which must not rise above
    // the page's dialogs and gate screens.
    <div data-testid="tldraw-editor" data-canvas-mode={mode} className="absolute inset-0 isolate">
      <CanvasImageOrigins.Provider value={imageOrigins}>
        {mode === "host" ? (
          <HostSyncCanvas
            key={`${hostOrigin} ${roomId}`}
            presenterUrl={presenterUrl.trim()}
            hostOrigin={hostOrigin}
            roomId={roomId}
            memberPubkey={memberPubkey.trim()}
            displayName={displayName}
            assets={assets}
            onStatus={onStatus}
            onPresence={onPresence}
          />
        ) : (
          <LocalCanvas key={`${hostOrigin} ${roomId}`} hostOrigin={hostOrigin} roomId={roomId} displayName={displayName} assets={assets} onReady={onLocalReady} />
        )}
      </CanvasImageOrigins.Provider>
    </div>
  );
}
