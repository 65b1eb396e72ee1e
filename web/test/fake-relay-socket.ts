// A browser WebSocket as the relay client sees it, driven by the test: frames it sent, frames it
// receives (text, or anything else a relay might send), and the three ways a socket ends. Stub it
// as the global `WebSocket`; `FakeSocket.all` lists the sockets opened since the last reset.
import type { RelayEvent } from "../src/chat/events";

export class FakeSocket {
  static all: FakeSocket[] = [];
  readonly CONNECTING = 0;
  readonly OPEN = 1;
  readyState = 0;
  sent: unknown[][] = [];
  closeCalls = 0;
  onopen: (() => void) | null = null;
  onmessage: ((m: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.all.push(this);
  }
  /** The newest socket opened. */
  static last(): FakeSocket {
    const last = FakeSocket.all.at(-1);
    if (!last) throw new Error("no socket opened");
    return last;
  }
  send(text: string) {
    if (this.readyState !== 1) throw new Error("InvalidStateError");
    this.sent.push(JSON.parse(text) as unknown[]);
  }
  close() {
    this.closeCalls += 1;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  receive(frame: unknown[] | string) {
    this.onmessage?.({ data: typeof frame === "string" ? frame : JSON.stringify(frame) });
  }
  /** A frame as it arrives, not made into text (a Blob, for a binary frame). */
  receiveData(data: unknown) {
    this.onmessage?.({ data });
  }
  fail() {
    this.readyState = 3;
    this.onerror?.();
    this.onclose?.();
  }
  drop() {
    this.readyState = 3;
    this.onclose?.();
  }
  frames(type: string) {
    return this.sent.filter((f) => f[0] === type);
  }
  lastAuth(): RelayEvent {
    return this.frames("AUTH").at(-1)?.[1] as RelayEvent;
  }
}
