import { invoke, listen, type UnlistenFn } from "./bridge";

export interface ShellMessageEvent {
  data: string;
}

const CONNECTING = 0;
const OPEN = 1;
const CLOSING = 2;
const CLOSED = 3;

/**
 * The community-chat WebSocket of the desktop build, carried by the desktop program. It offers the
 * part of the browser WebSocket the relay client uses. The program keeps one chat connection and
 * its events name no connection, so a socket is used once: after it closes it hears nothing more
 * and never touches the connection again (a newer socket may own it by then).
 */
export class ShellWebSocket {
  static readonly CONNECTING = CONNECTING;
  static readonly OPEN = OPEN;
  static readonly CLOSING = CLOSING;
  static readonly CLOSED = CLOSED;
  readonly CONNECTING = CONNECTING;
  readonly OPEN = OPEN;
  readonly CLOSING = CLOSING;
  readonly CLOSED = CLOSED;

  readonly url: string;
  readyState: number = CONNECTING;
  onopen: (() => void) | null = null;
  onmessage: ((event: ShellMessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  closed = false;
  private unlisteners: UnlistenFn[] = [];

  constructor(url: string) {
    this.url = url;
    void this.connect();
  }

  send(text: string): void {
    if (this.readyState !== OPEN) throw new Error("community chat not connected");
    invoke("kavel_ws_send", { message: text }).catch(() => {
      if (!this.closed) this.onerror?.();
    });
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.readyState = CLOSING;
    this.removeListeners();
    invoke("kavel_ws_disconnect").catch(() => {});
    this.readyState = CLOSED;
    this.onclose?.();
  }

  private async connect(): Promise<void> {
    const listeners: Array<[string, (payload: unknown) => void]> = [
      ["kavel-ws-open", () => {
        this.readyState = OPEN;
        this.onopen?.();
      }],
      ["kavel-ws-message", (payload) => {
        this.onmessage?.({ data: (payload as { data: string } | null)?.data as string });
      }],
      ["kavel-ws-close", () => {
        this.finish();
        this.onclose?.();
      }],
      ["kavel-ws-error", () => {
        this.onerror?.();
      }],
    ];
    try {
      for (const [event, handle] of listeners) {
        const unlisten = await listen(event, ({ payload }) => {
          if (!this.closed) handle(payload);
        });
        this.unlisteners.push(unlisten);
        if (this.closed) {
          this.removeListeners();
          return;
        }
      }
      await invoke("kavel_ws_connect", { url: this.url });
    } catch {
      if (this.closed) return;
      // A refused connection ends the socket for good, like a connection that closed.
      this.finish();
      this.onerror?.();
      this.onclose?.();
    }
  }

  private finish(): void {
    this.readyState = CLOSED;
    this.closed = true;
    this.removeListeners();
  }

  private removeListeners(): void {
    const unlisteners = this.unlisteners;
    this.unlisteners = [];
    for (const unlisten of unlisteners) unlisten();
  }
}
