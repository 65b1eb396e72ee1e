// The relay's frames as they come off the socket: each is read as a relay message or dropped with
// a reason, and handled in arrival order. An event waiting for its signature check holds back every
// frame after it, so an EOSE, OK or CLOSED is handled after the events that came before it.

import { eventVerifierLoading } from "./eventVerifier";
import type { RelayEvent } from "./events";
import { failureText, type Frame } from "./relayProtocol";
import { checkRelayEvent } from "./verifierPool";

/** A frame that is no relay message at all; its message says what it was, never what it held. */
class UnreadableFrame extends Error {}

/** A frame that arrived while earlier ones wait for their signature check: run in arrival order. */
interface Arrival {
  ready: boolean;
  run(): void;
}

function binarySize(data: unknown): string {
  if (typeof Blob !== "undefined" && data instanceof Blob) return `${data.size} bytes`;
  if (data instanceof ArrayBuffer) return `${data.byteLength} bytes`;
  if (ArrayBuffer.isView(data)) return `${data.byteLength} bytes`;
  return typeof data;
}

/** The relay message a socket's data holds: an array led by its type. Throws when it is none. */
export function readFrame(data: unknown): Frame {
  if (typeof data !== "string") throw new UnreadableFrame(`a binary frame (${binarySize(data)})`);
  let frame: unknown;
  try {
    frame = JSON.parse(data);
  } catch {
    throw new UnreadableFrame(`not JSON (${data.length} characters)`);
  }
  if (!Array.isArray(frame) || typeof frame[0] !== "string") {
    throw new UnreadableFrame(`not a relay message (${data.length} characters)`);
  }
  return frame;
}

/** The frames of the open socket not handled yet, oldest first. */
export class ArrivalQueue {
  private arrivals: Arrival[] = [];
  private head = 0;
  private draining = false;

  /** `dropped` hears why a frame could not be read or handled. */
  constructor(private readonly dropped: (reason: string) => void) {}

  /**
   * Runs one frame's handling. A frame it cannot handle is dropped and reported to the owner: one
   * bad frame says nothing about the connection, which keeps its state and subscriptions.
   */
  handle(run: () => void): void {
    try {
      run();
    } catch (error) {
      this.dropped(error instanceof UnreadableFrame ? error.message : `its handling failed: ${failureText(error)}`);
    }
  }

  /** Runs now when no earlier frame waits, else after the earlier frames. */
  inArrivalOrder(run: () => void): void {
    if (this.head === this.arrivals.length) run();
    else this.arrivals.push({ ready: true, run });
  }

  /** Runs the event's handling in arrival order once its signature check passed; a bad one is dropped. */
  afterCheck(event: RelayEvent, run: () => void): void {
    const checksLoading = eventVerifierLoading();
    const valid = checksLoading === null ? checkRelayEvent(event) : checksLoading.then(() => checkRelayEvent(event));
    if (typeof valid === "boolean") {
      if (valid) this.inArrivalOrder(run);
      return;
    }
    let ok = false;
    const arrival: Arrival = {
      ready: false,
      run: () => {
        if (ok) run();
      },
    };
    const queue = this.arrivals;
    queue.push(arrival);
    void valid.then((result) => {
      ok = result;
      arrival.ready = true;
      // A queue replaced since (the socket was given up) is not this frame's any more.
      if (queue === this.arrivals) this.drain();
    });
  }

  /** Frames of a socket given up are not handled, as if they had come after it. */
  clear(): void {
    this.arrivals = [];
    this.head = 0;
  }

  /** Handles the waiting frames from the oldest while their checks are done. */
  private drain(): void {
    if (this.draining) return;
    this.draining = true;
    try {
      while (this.head < this.arrivals.length) {
        const arrival = this.arrivals[this.head]!;
        if (!arrival.ready) break;
        this.head += 1;
        this.handle(arrival.run);
      }
      if (this.head === this.arrivals.length) {
        this.arrivals = [];
        this.head = 0;
      }
    } finally {
      this.draining = false;
    }
  }
}
