// The choice between a synced and a local canvas, the sync service's address, and how the kit's
// sync status reads on the board.
import type { TLAssetStore } from "tldraw";
import { communityImageSource } from "../../chat/media/communityImages";

export type BoardStatus = "local" | "connecting" | "live" | "error";
export type CanvasSyncMode = "host" | "local";
/** The statuses of the kit's sync client. */
export type KitSyncStatus = "loading" | "synced-remote" | "error";

/** How long a sync may stay silent before the member works on a local copy. */
export const SYNC_WATCHDOG_MS = 8_000;

export const CANVAS_ASSET_UPLOAD_ERROR = "canvas asset uploads stay on the Host later";

export interface HostSyncInput {
  presenterUrl: string | null | undefined;
  pubkey: string | null | undefined;
  presenterConnected: boolean;
}

export function canUseHostSync({ presenterUrl, pubkey, presenterConnected }: HostSyncInput): boolean {
  return (presenterUrl ?? "").trim() !== "" && (pubkey ?? "").trim() !== "" && presenterConnected;
}

export function canvasSyncMode(input: HostSyncInput): CanvasSyncMode {
  return canUseHostSync(input) ? "host" : "local";
}

/** The WebSocket address of a room on the presenter's sync service; the kit adds its own keys. */
export function whiteboardSyncUrl(presenterUrl: string, roomId: string, pubkey: string, page: Pick<Location, "protocol" | "host">): string {
  const base = presenterUrl.trim().replace(/\/+$/, "");
  const tail = `/sync/${encodeURIComponent(roomId)}?pubkey=${encodeURIComponent(pubkey.trim().toLowerCase())}`;
  if (base.startsWith("/")) {
    const scheme = page.protocol === "https:" ? "wss:" : "ws:";
    return `${scheme}//${page.host}${base}${tail}`;
  }
  // "HTTPS://" becomes "wss://" as "https://" does.
  return `${base.replace(/^http(s?)/i, (_, secure: string) => `ws${secure.toLowerCase()}`)}${tail}`;
}

/**
 * The kit's asset store of a canvas: uploads stay off (images dropped on a canvas fail), and an
 * asset shows from its own `src` only when that is inline image data or a file on one of the
 * community's image origins (`communityImageOrigins`). Any other asset resolves to nothing and the
 * kit draws an empty image: a board record that another member writes must not make every
 * viewer's window fetch an address of that member's choosing.
 */
export function canvasAssetStore(origins: readonly string[]): TLAssetStore {
  return {
    upload: () => Promise.reject(new Error(CANVAS_ASSET_UPLOAD_ERROR)),
    resolve: (asset) => communityImageSource((asset.props as { src?: unknown }).src, origins) ?? null,
  };
}

export function isSyncFailed(status: string, timedOut: boolean): boolean {
  return status === "error" || timedOut;
}

export function boardStatusFromSync(status: string): BoardStatus {
  if (status === "synced-remote") return "live";
  if (status === "error") return "error";
  return "connecting";
}
