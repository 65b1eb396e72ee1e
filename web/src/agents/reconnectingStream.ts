// One live event stream that comes back after it fails: each start is a generation of its own,
// so callbacks and stop handles of an older one are dropped (a stop handle that arrives late is
// called at once), and an error or end schedules exactly one new start after a pause.
import { hostEventStream, type HostEventStreamHandlers, type StopFn } from "../platform/hostEventStream";

export const STREAM_RECONNECT_MS = 3_000;

export type OpenStream = (url: string, handlers: HostEventStreamHandlers) => Promise<StopFn>;

export interface ReconnectingStreamOptions {
  url: string;
  /** Called at each start for the reader of that generation's chunks (each starts with an empty buffer). */
  reader: () => (chunk: string) => void;
  onConnected: (connected: boolean) => void;
  /** "start": connected once the stream has started; "chunk": once its first chunk arrived. */
  connectedOn: "start" | "chunk";
  reconnectMs?: number;
  open?: OpenStream;
}

export class ReconnectingStream {
  #options: ReconnectingStreamOptions;
  #generation = 0;
  #stop: StopFn | null = null;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #closed = false;
  #connected = false;

  constructor(options: ReconnectingStreamOptions) {
    this.#options = options;
  }

  start(): void {
    if (this.#closed) return;
    this.#stopCurrent();
    const generation = ++this.#generation;
    const { url, reader, connectedOn, open = hostEventStream } = this.#options;
    const onConnected = (flag: boolean) => this.#report(flag);
    const read = reader();
    let failed = false;
    let connected = false;
    const current = () => generation === this.#generation && !this.#closed;
    const fail = () => {
      failed = true;
      if (!current()) return;
      onConnected(false);
      this.#scheduleReconnect();
    };
    open(url, {
      onChunk: (chunk) => {
        if (!current()) return;
        if (connectedOn === "chunk" && !connected) {
          connected = true;
          onConnected(true);
        }
        read(chunk);
      },
      onError: fail,
      onDone: fail,
    }).then(
      (stop) => {
        if (!current()) {
          stop();
          return;
        }
        this.#stop = stop;
        if (connectedOn === "start" && !failed) onConnected(true);
      },
      () => fail(),
    );
  }

  /** Ends the stream for good: no callback, no reconnect. */
  close(): void {
    if (this.#closed) return;
    this.#closed = true;
    this.#generation++;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    this.#stopCurrent();
    this.#report(false);
  }

  #report(connected: boolean): void {
    if (this.#connected === connected) return;
    this.#connected = connected;
    this.#options.onConnected(connected);
  }

  #scheduleReconnect(): void {
    if (this.#timer !== null) return;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.start();
    }, this.#options.reconnectMs ?? STREAM_RECONNECT_MS);
  }

  #stopCurrent(): void {
    const stop = this.#stop;
    this.#stop = null;
    stop?.();
  }
}
