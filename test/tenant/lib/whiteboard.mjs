// The presenter's whiteboard sync under "/presenter/sync/<room>": the whiteboard kit's own server
// room (@tldraw/sync-core), one in memory per room id, refused while the presenter is stopped.
// Tests read the connections it took and make it silent, refuse with the kit's error reason, or
// drop the open sockets.
import { WebSocketServer } from 'ws';
import { TLSocketRoom, TLSyncErrorCloseEventCode, TLSyncErrorCloseEventReason } from '@tldraw/sync-core';

export const WHITEBOARD_SYNC_PREFIX = '/presenter/sync/';

/** The reason a refused connection is closed with (code TLSyncErrorCloseEventCode). */
export const WHITEBOARD_REFUSE_REASON = TLSyncErrorCloseEventReason.FORBIDDEN;

const FAULTS = ['none', 'silent', 'refuse', 'drop'];

function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

export class WhiteboardSync {
  #wss = new WebSocketServer({ noServer: true });
  #rooms = new Map();
  #sockets = new Set();
  #log = [];
  #fault = 'none';
  #seq = 0;

  constructor(tenant) {
    this.tenant = tenant;
  }

  /** Whether an upgrade request is the sync service's. */
  claims(req) {
    return (req.url ?? '').startsWith(WHITEBOARD_SYNC_PREFIX);
  }

  upgrade(req, socket, head) {
    socket.on('error', () => {});
    const url = new URL(req.url, 'http://tenant.invalid');
    const rawRoom = url.pathname.slice(WHITEBOARD_SYNC_PREFIX.length);
    const roomId = decoded(rawRoom);
    if (!this.tenant.services.describe('presenter').running || !roomId || rawRoom.includes('/')) {
      const status = roomId && !rawRoom.includes('/') ? '502 Bad Gateway' : '404 Not Found';
      socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    this.#wss.handleUpgrade(req, socket, head, (ws) => this.#accept(ws, req, url, rawRoom, roomId));
  }

  #accept(ws, req, url, rawRoom, roomId) {
    const entry = {
      id: `s${++this.#seq}`,
      path: url.pathname,
      rawRoom,
      roomId,
      query: url.search.replace(/^\?/, ''),
      pubkey: url.searchParams.get('pubkey'),
      sessionId: url.searchParams.get('sessionId'),
      storeId: url.searchParams.get('storeId'),
      fault: this.#fault,
      open: true,
      at: Date.now(),
    };
    this.#log.push(entry);
    ws.on('close', () => {
      entry.open = false;
      this.#sockets.delete(ws);
      this.tenant.changes.notify();
    });
    ws.on('error', () => {});
    this.#sockets.add(ws);
    this.tenant.changes.notify();
    if (this.#fault === 'silent') return; // open, and never a word
    if (this.#fault === 'refuse') {
      ws.close(TLSyncErrorCloseEventCode, WHITEBOARD_REFUSE_REASON);
      return;
    }
    const sessionId = entry.sessionId || `session-${entry.id}`;
    this.#room(roomId).handleSocketConnect({ sessionId, socket: ws });
  }

  #room(roomId) {
    let room = this.#rooms.get(roomId);
    if (!room || room.isClosed()) {
      room = new TLSocketRoom({});
      this.#rooms.set(roomId, room);
    }
    return room;
  }

  /**
   * "silent" and "refuse" hold for every later connection until "none" (or a reset); "drop" ends
   * the open sockets at once, as a connection lost in the network would.
   */
  setFault({ action } = {}) {
    if (!FAULTS.includes(action)) throw new Error(`action must be one of ${FAULTS.map((a) => JSON.stringify(a)).join(', ')}`);
    if (action === 'drop') {
      const open = [...this.#sockets];
      for (const ws of open) ws.terminate();
      return { fault: this.#fault, dropped: open.length };
    }
    this.#fault = action;
    return { fault: this.#fault, dropped: 0 };
  }

  /** The connections taken, oldest first: the room as received and decoded, the query's keys. */
  connections() {
    return this.#log.map((entry) => ({ ...entry }));
  }

  /** The records of a room's document (for tests that check what was drawn). */
  records(roomId) {
    const room = this.#rooms.get(roomId);
    if (!room) return [];
    return room.getCurrentSnapshot().documents.map((d) => d.state);
  }

  clear() {
    for (const ws of this.#sockets) ws.terminate();
    this.#sockets.clear();
    for (const room of this.#rooms.values()) room.close();
    this.#rooms.clear();
    this.#log = [];
    this.#fault = 'none';
  }

  close() {
    this.clear();
    this.#wss.close();
  }
}
