// The frame's collaboration adapters. The kit's sync client carries all of a canvas's traffic, so
// an adapter only marks which kind of room the frame holds.
export type CollaborationRoomKind = "canvas" | "kanban";

export interface CollaborationRoom {
  kind: CollaborationRoomKind;
  roomId: string;
  title: string;
}

export interface CollaborationTransport {
  readonly kind: "tldraw-sync" | "local";
  connect(room: CollaborationRoom): Promise<void>;
  disconnect(): void;
}

export class WhiteboardSyncTransport implements CollaborationTransport {
  readonly kind = "tldraw-sync";
  connect(_room: CollaborationRoom): Promise<void> {
    return Promise.resolve();
  }
  disconnect(): void {}
}

export class LocalBoardTransport implements CollaborationTransport {
  readonly kind = "local";
  connect(_room: CollaborationRoom): Promise<void> {
    return Promise.resolve();
  }
  disconnect(): void {}
}

export function transportFor(kind: CollaborationRoomKind): CollaborationTransport {
  return kind === "canvas" ? new WhiteboardSyncTransport() : new LocalBoardTransport();
}
