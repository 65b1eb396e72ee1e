// The whiteboard kit as the boards use it: the editor with our build's own fonts, icons and
// translations (nothing is fetched from elsewhere), the licence key of the build, the member as
// the kit's user, and the local snapshots of a store.
import "tldraw/tldraw.css";
import { getAssetUrlsByImport } from "@tldraw/assets/imports.vite";
import { Tldraw, UserRecordType, atom, createUserId, getSnapshot, type TLOnMountHandler, type TLStore, type TLUserStore } from "tldraw";
import { buildVariable } from "../../../platform/buildConfig";
import { saveCanvasSnapshot } from "../canvasSnapshots";
import { MEMBER_COLOR } from "../participants";

const ASSET_URLS = getAssetUrlsByImport();

// Set only by the build's environment. Without it the kit checks itself as it always does: its
// development mode (with its mark) off https and on loopback; an https page needs a key.
const LICENSE_KEY = buildVariable("VITE_TLDRAW_LICENSE_KEY");

export function KitEditor({ store, onMount }: { store: TLStore; onMount?: TLOnMountHandler }) {
  return <Tldraw store={store} onMount={onMount} assetUrls={ASSET_URLS} licenseKey={LICENSE_KEY} />;
}

/** The kit's users of a synced canvas: the member, as a user record named by the member's key. */
export function canvasSyncUsers(pubkey: string, displayName: string): TLUserStore {
  const user = UserRecordType.create({ id: createUserId(pubkey.trim().toLowerCase()), name: displayName, color: MEMBER_COLOR });
  return { currentUser: atom("board member", user) };
}

/** Saves the room's snapshot on every change of the store's document; gives the unsubscribe. */
export function persistCanvasSnapshots(hostOrigin: string, roomId: string, store: TLStore): () => void {
  return store.listen(() => void saveCanvasSnapshot(hostOrigin, roomId, { document: getSnapshot(store).document }), { source: "all", scope: "document" });
}
