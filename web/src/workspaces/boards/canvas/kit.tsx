// The whiteboard kit as the boards use it: the editor with our build's own fonts, icons and
// translations (nothing is fetched from elsewhere), the licence key of the build, the member as
// the kit's user, and the local snapshots of a store.
import "tldraw/tldraw.css";
import { getAssetUrlsByImport } from "@tldraw/assets/imports.vite";
import { Tldraw, UserRecordType, atom, createUserId, type TLOnMountHandler, type TLRecord, type TLStore, type TLUserStore } from "tldraw";
import { buildVariable } from "../../../platform/buildConfig";
import { saveCanvasSnapshotText } from "../canvasSnapshots";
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

/**
 * The store's document snapshot ({document: {store, schema}}) as JSON text. Records are immutable
 * (a change makes a new object), so each record's text is made once and reused while the record
 * lives: a change to one shape of hundreds writes that shape's text anew, not all of them.
 */
export function canvasSnapshotWriter(store: TLStore): () => string {
  const texts = new WeakMap<TLRecord, string>();
  const schema = JSON.stringify(store.schema.serialize());
  return () => {
    const records = store.serialize("document");
    const parts: string[] = [];
    for (const id in records) {
      const record = records[id as keyof typeof records] as TLRecord;
      let text = texts.get(record);
      if (text === undefined) {
        text = `${JSON.stringify(id)}:${JSON.stringify(record)}`;
        texts.set(record, text);
      }
      parts.push(text);
    }
    return `{"document":{"store":{${parts.join(",")}},"schema":${schema}}}`;
  };
}

/** Saves the room's snapshot on every change of the store's document; gives the unsubscribe. */
export function persistCanvasSnapshots(hostOrigin: string, roomId: string, store: TLStore): () => void {
  const snapshotText = canvasSnapshotWriter(store);
  return store.listen(() => void saveCanvasSnapshotText(hostOrigin, roomId, snapshotText()), { source: "all", scope: "document" });
}
