// Local copies of canvas documents: the kit's snapshot as JSON, one per community and room,
// overwritten on every change.
import { readStoredJson, writeStoredText } from "../../platform/webStorage";

/**
 * The storage key of a room's snapshot. Room ids are the same in every community ("canvas:strategy"),
 * so the key names the community too: one community's drawing never starts another's board.
 */
export function canvasSnapshotKey(hostOrigin: string, roomId: string): string {
  return `platform-canvas:${hostOrigin}:${roomId}`;
}

/** The stored snapshot; undefined without storage, without a value, or when it is not JSON. */
export function loadCanvasSnapshot(hostOrigin: string, roomId: string): unknown {
  const value = readStoredJson("local", canvasSnapshotKey(hostOrigin, roomId));
  return value === null ? undefined : value;
}

/** Stores the snapshot; whether it was kept (a full or missing storage is no error for drawing). */
export function saveCanvasSnapshot(hostOrigin: string, roomId: string, snapshot: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(snapshot);
  } catch {
    return false;
  }
  return saveCanvasSnapshotText(hostOrigin, roomId, text);
}

/** Stores a snapshot already written as JSON text; whether it was kept. */
export function saveCanvasSnapshotText(hostOrigin: string, roomId: string, text: string): boolean {
  return writeStoredText("local", canvasSnapshotKey(hostOrigin, roomId), text);
}
