// A canvas kept on this device: the room's last snapshot (or, for the fallback of a synced canvas,
// the document it showed) loaded before the first paint, every change saved again.
import { useEffect, useState } from "react";
import { createTLStore, loadSnapshot, type TLAssetStore, type TLEditorSnapshot, type TLStore } from "tldraw";
import { loadCanvasSnapshot } from "../canvasSnapshots";
import { KitEditor, persistCanvasSnapshots } from "./kit";

export interface LocalCanvasProps {
  hostOrigin: string;
  roomId: string;
  displayName: string;
  /** The kit's asset store (`canvasAssetStore` of the community's image origins). */
  assets: TLAssetStore;
  /** Called once the canvas shows the room (not for the fallback of a synced canvas). */
  onReady?: () => void;
  /** The store whose document the canvas starts from instead of the stored snapshot. */
  from?: TLStore | null;
}

/**
 * A store holding the document of `from` (the canvas on screen a fallback takes over), else the
 * room's snapshot; an empty one when there is neither or the kit refuses it.
 */
export function localCanvasStore(hostOrigin: string, roomId: string, assets: TLAssetStore, from?: TLStore | null): TLStore {
  const snapshot = from ? { document: from.getStoreSnapshot("document") } : loadCanvasSnapshot(hostOrigin, roomId);
  if (snapshot !== undefined) {
    try {
      const store = createTLStore({ assets });
      loadSnapshot(store, snapshot as Partial<TLEditorSnapshot>);
      return store;
    } catch {
      // Another version's or a damaged snapshot: the canvas starts empty.
    }
  }
  return createTLStore({ assets });
}

export function LocalCanvas({ hostOrigin, roomId, displayName, assets, onReady, from }: LocalCanvasProps) {
  // Made with the first render, so the snapshot is in before anything is painted.
  const [store] = useState(() => localCanvasStore(hostOrigin, roomId, assets, from));
  useEffect(() => persistCanvasSnapshots(hostOrigin, roomId, store), [store, hostOrigin, roomId]);
  useEffect(() => onReady?.(), [onReady]);
  return <KitEditor store={store} onMount={(editor) => editor.user.updateUserPreferences({ name: displayName })} />;
}
