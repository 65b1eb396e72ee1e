// The whiteboard kit as the boards use it: the editor with our build's own fonts, icons and
// translations (nothing is fetched from elsewhere), the licence key of the build, embeds drawn as
// link cards, bookmarks with pictures from the community only, the member as the kit's user, and
// the local snapshots of a store.
import "tldraw/tldraw.css";
import type { MouseEvent } from "react";
import { getAssetUrlsByImport } from "@tldraw/assets/imports.vite";
import {
  EmbedShapeUtil,
  HTMLContainer,
  Tldraw,
  UserRecordType,
  atom,
  createUserId,
  stopEventPropagation,
  type TLEmbedShape,
  type TLOnMountHandler,
  type TLRecord,
  type TLStore,
  type TLUserStore,
} from "tldraw";
import { buildVariable } from "../../../platform/buildConfig";
import { normalizeLinkUrl } from "../../../chat/links";
import { openExternalLink } from "../../../platform/openUrl";
import { saveCanvasSnapshotText } from "../canvasSnapshots";
import { MEMBER_COLOR } from "../participants";
import { BoardBookmarkShapeUtil } from "./bookmarkShape";

const ASSET_URLS = getAssetUrlsByImport();

// Set only by the build's environment. Without it the kit checks itself as it always does: its
// development mode (with its mark) off https and on loopback; an https page needs a key.
const LICENSE_KEY = buildVariable("VITE_TLDRAW_LICENSE_KEY");

/** What an embed shape shows: its address as a link the member may open, and no frame. */
export function EmbedLinkCard({ url }: { url: string }) {
  const href = normalizeLinkUrl(url);
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    event.stopPropagation();
    if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    if (href) openExternalLink(href);
  };
  return (
    <div data-testid="canvas-embed-card" className="flex h-full w-full flex-col justify-center gap-1 overflow-hidden rounded-lg border border-border bg-card p-3 text-sm">
      <span className="text-xs text-muted-foreground">Embedded page</span>
      {href ? (
        <a
          data-testid="canvas-embed-link"
          href={href}
          target="_blank"
          rel="noopener noreferrer"
          referrerPolicy="no-referrer"
          className="truncate text-primary underline underline-offset-2"
          style={{ pointerEvents: "all" }}
          onPointerDown={stopEventPropagation}
          onPointerUp={stopEventPropagation}
          onClick={open}
        >
          {href}
        </a>
      ) : (
        <span className="truncate">{url}</span>
      )}
    </div>
  );
}

/**
 * The kit's embed shape without any embed of its own. A board record that another member writes
 * names the embed's address; the kit's own list would put that page into every viewer's window in
 * a frame (for its own site with leave to navigate the window, and matching host names loosely),
 * and so would its fallback for an address it does not know. Here no embed is known and none is
 * ever framed: each is drawn as a card with its address, which the member may open outside.
 */
class BoardEmbedShapeUtil extends EmbedShapeUtil {
  override component(shape: TLEmbedShape) {
    return (
      <HTMLContainer className="tl-embed-container" id={shape.id}>
        <EmbedLinkCard url={shape.props.url} />
      </HTMLContainer>
    );
  }
}

/** The shapes of the kit that the boards replace. */
export const BOARD_SHAPE_UTILS = [BoardEmbedShapeUtil.configure({ embedDefinitions: [] }), BoardBookmarkShapeUtil];

export function KitEditor({ store, onMount }: { store: TLStore; onMount?: TLOnMountHandler }) {
  return <Tldraw store={store} shapeUtils={BOARD_SHAPE_UTILS} onMount={onMount} assetUrls={ASSET_URLS} licenseKey={LICENSE_KEY} />;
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
