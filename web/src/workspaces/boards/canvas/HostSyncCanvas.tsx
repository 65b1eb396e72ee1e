// A canvas kept in step through the presenter's sync service, with a local copy to fall back on
// when the service fails or stays silent.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useSync } from "@tldraw/sync";
import type { Editor, TLAssetStore, TLStore } from "tldraw";
import { whiteboardSyncUrl, type BoardStatus } from "../canvasSync";
import { CanvasOverlay, CanvasSyncNotice } from "../CanvasOverlay";
import { MEMBER_COLOR, syncPeersToParticipants, type Participant } from "../participants";
import { useHostCanvasState } from "../useSyncWatchdog";
import { KitEditor, canvasSyncUsers, persistCanvasSnapshots } from "./kit";
import { LocalCanvas } from "./LocalCanvas";

export interface HostSyncCanvasProps {
  presenterUrl: string;
  hostOrigin: string;
  roomId: string;
  memberPubkey: string;
  displayName: string;
  /** The kit's asset store (`canvasAssetStore` of the community's image origins). */
  assets: TLAssetStore;
  onStatus: (status: BoardStatus) => void;
  onPresence: (presence: Participant[]) => void;
}

export function HostSyncCanvas({ presenterUrl, hostOrigin, roomId, memberPubkey, displayName, assets, onStatus, onPresence }: HostSyncCanvasProps) {
  const uri = useMemo(() => whiteboardSyncUrl(presenterUrl, roomId, memberPubkey, window.location), [presenterUrl, roomId, memberPubkey]);
  const users = useMemo(() => canvasSyncUsers(memberPubkey, displayName), [memberPubkey, displayName]);
  const sync = useSync({ uri, assets, users });
  const { view, status } = useHostCanvasState(sync.status);
  const syncedStore = sync.status === "synced-remote" ? sync.store : null;
  // The last synced store stays readable after the kit leaves it: a fallback starts from the
  // document on screen, which a full storage may not have kept.
  const [lastSynced, setLastSynced] = useState<TLStore | null>(null);
  if (syncedStore && syncedStore !== lastSynced) setLastSynced(syncedStore);

  // Before the first paint, so the chip never shows a synced canvas as local.
  useLayoutEffect(() => onStatus(status), [status, onStatus]);
  // While synced, the room's local copy follows the synced document, so a later local or fallback
  // canvas starts from what was last shared.
  useEffect(() => (syncedStore ? persistCanvasSnapshots(hostOrigin, roomId, syncedStore) : undefined), [syncedStore, hostOrigin, roomId]);

  const lastPresence = useRef("");
  const onMount = (editor: Editor) => {
    editor.user.updateUserPreferences({ name: displayName, color: MEMBER_COLOR });
    const report = () => {
      const presence = syncPeersToParticipants(editor.getCollaborators(), memberPubkey, displayName);
      const text = JSON.stringify(presence);
      if (text === lastPresence.current) return;
      lastPresence.current = text;
      onPresence(presence);
    };
    report();
    return editor.store.listen(report);
  };

  if (view === "fallback") {
    return (
      <>
        <LocalCanvas hostOrigin={hostOrigin} roomId={roomId} displayName={displayName} assets={assets} from={lastSynced} />
        <CanvasSyncNotice />
      </>
    );
  }
  if (view === "connecting" || !syncedStore) return <CanvasOverlay />;
  return <KitEditor store={syncedStore} onMount={onMount} />;
}
