// A canvas kept on this device: the room's last snapshot loaded before the first paint, every
// change saved again.
import { useEffect, useState } from "react";
import { createTLStore, loadSnapshot, type TLEditorSnapshot, type TLStore } from "tldraw";
import { CANVAS_ASSET_STORE } from "../canvasSync";
import { loadCanvasSnapshot } from "../canvasSnapshots";
import { KitEditor, persistCanvasSnapshots } from "./kit";

export interface LocalCanvasProps {
  hostOrigin: string;
  roomId: string;
  displayName: string;
  /** Called once the canvas shows the room (not for the fallback of a synced canvas). */
  onReady?: () => void;
}

/** A store holding the room's snapshot; an empty one when there is none or the kit refuses it. */
export function localCanvasStore(hostOrigin: string, roomId: string): TLStore {
  const snapshot = loadCanvasSnapshot(hostOrigin, roomId);
  if (snapshot !== undefined) {
    try {
      const store = createTLStore({ assets: CANVAS_ASSET_STORE });
      loadSnapshot(store, snapshot as Partial<TLEditorSnapshot>);
      return store;
    } catch {
      // Another version's or a damaged snapshot: the canvas starts empty.
    }
  }
  return createTLStore({ assets: CANVAS_ASSET_STORE });
}

export function LocalCanvas({ hostOrigin, roomId, displayName, onReady }: LocalCanvasProps) {
  // Made with the first render, so the snapshot is in before anything is painted.
  const [store] = useState(() => localCanvasStore(hostOrigin, roomId));
  useEffect(() => persistCanvasSnapshots(hostOrigin, roomId, store), [store, hostOrigin, roomId]);
  useEffect(() => onReady?.(), [onReady]);
  return <KitEditor store={store} onMount={(editor) => editor.user.updateUserPreferences({ name: displayName })} />;
}
