import { invoke, listen, type UnlistenFn } from "./bridge";
import type { SignedEvent } from "./identity";
import { readStoredText, writeStoredText } from "./webStorage";

export interface ShellMessageEvent {
  data: string;
}

const CONNECTING = 0;
const OPEN = 1;
const CLOSING = 2;
const CLOSED = 3;

const CHAT_EVENTS = ["kavel-ws-open", "kavel-ws-message", "kavel-ws-close", "kavel-ws-error"] as const;
type ChatEvent = (typeof CHAT_EVENTS)[number];

/**
 * The chat socket the page opened last, `{url, relay}` (`relay`: the relay URL its login names),
 * kept for the document's boot script: at the next start it opens that socket and logs in itself,
 * as soon as it has the identity (index.html).
 */
export const CHAT_SOCKET_KEY = "platform-chat-socket";

/** A relay login the boot script made: signed and sent for this challenge; `ok` is the relay's OK frame. */
export interface EarlyLogin {
  challenge: string;
  event: Promise<SignedEvent>;
  ok: Promise<unknown[]>;
}

/**
 * The chat connection the document's boot script opened in the desktop program, until the page's
 * first chat socket takes it: the boot script's four listeners keep every event they hear in
 * `events` until `take` is set, and hand each later one to `take`.
 */
export interface EarlyChatConnection {
  url: string;
  relay: string;
  events: Array<[string, unknown]>;
  take: ((event: string, payload: unknown) => void) | null;
  /** The removals of the boot script's listeners. */
  stop: UnlistenFn[];
  /** The connect request, made once the identity is known; absent until then. */
  connect?: Promise<unknown>;
  /** The login for the relay's first challenge; false when the first frame was no challenge. */
  login: EarlyLogin | false | null;
  /** Set when the page will not take it: the boot script then opens nothing and keeps nothing. */
  dropped?: boolean;
}

declare global {
  interface Window {
    __tavrinEarlyChat?: EarlyChatConnection;
  }
}

/**
 * The boot script's connection when it is for this socket and login and has been asked for;
 * otherwise it is dropped (its listeners removed) and the socket connects itself. Only the page's
 * first chat socket asks.
 */
function takeEarlyConnection(url: string, relay: string): EarlyChatConnection | null {
  if (typeof window === "undefined") return null;
  const early = window.__tavrinEarlyChat;
  if (!early) return null;
  delete window.__tavrinEarlyChat;
  if (early.url === url && early.relay === relay && early.connect) return early;
  early.dropped = true;
  early.events = [];
  for (const stop of early.stop) stop();
  return null;
}

/** Keeps the socket for the next start's boot script, unless it is the one kept already. */
function remember(url: string, relay: string): void {
  const text = JSON.stringify({ url, relay });
  if (readStoredText("local", CHAT_SOCKET_KEY) !== text) writeStoredText("local", CHAT_SOCKET_KEY, text);
}

/**
 * The community-chat WebSocket of the desktop build, carried by the desktop program. It offers the
 * part of the browser WebSocket the relay client uses. The program keeps one chat connection and
 * its events name no connection, so a socket is used once: after it closes it hears nothing more
 * and never touches the connection again (a newer socket may own it by then). The page's first
 * socket takes over the connection the document's boot script opened for the same address, and the
 * login it made there (`takeLogin`).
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
  private early: EarlyChatConnection | null = null;

  /** `relay`: the relay URL the socket's login names ("" when unknown: no boot script login is taken). */
  constructor(url: string, relay = "") {
    this.url = url;
    remember(url, relay);
    const early = takeEarlyConnection(url, relay);
    if (early) this.adopt(early);
    else void this.connect();
  }

  /** The boot script's login, once, when it answered this challenge. */
  takeLogin(challenge: string): EarlyLogin | null {
    const login = this.early?.login;
    if (!login || login.challenge !== challenge) return null;
    this.early!.login = false;
    return login;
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

  private handle(event: string, payload: unknown): void {
    if (this.closed) return;
    switch (event as ChatEvent) {
      case "kavel-ws-open":
        this.readyState = OPEN;
        this.onopen?.();
        return;
      case "kavel-ws-message":
        this.onmessage?.({ data: (payload as { data: string } | null)?.data as string });
        return;
      case "kavel-ws-close":
        this.finish();
        this.onclose?.();
        return;
      case "kavel-ws-error":
        this.onerror?.();
        return;
    }
  }

  private async connect(): Promise<void> {
    try {
      for (const event of CHAT_EVENTS) {
        const unlisten = await listen(event, ({ payload }) => this.handle(event, payload));
        this.unlisteners.push(unlisten);
        if (this.closed) {
          this.removeListeners();
          return;
        }
      }
      await invoke("kavel_ws_connect", { url: this.url });
    } catch {
      this.refused();
    }
  }

  /**
   * The boot script's connection becomes this socket's: what it heard so far is handed on in order
   * once the caller has set its handlers (after the constructor returns), then every later event.
   */
  private adopt(early: EarlyChatConnection): void {
    this.early = early;
    this.unlisteners = early.stop;
    queueMicrotask(() => {
      const heard = early.events;
      early.events = [];
      for (const [event, payload] of heard) this.handle(event, payload);
      early.take = (event, payload) => this.handle(event, payload);
    });
    early.connect?.catch(() => this.refused());
  }

  // A refused connection ends the socket for good, like a connection that closed.
  private refused(): void {
    if (this.closed) return;
    this.finish();
    this.onerror?.();
    this.onclose?.();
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
