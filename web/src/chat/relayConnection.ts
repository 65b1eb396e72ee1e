// The chat socket and its login: it opens the socket, answers the relay's login challenge (or
// takes the login the document's boot script made on it), waits for the relay's OK of each event
// sent on it, and reconnects with back-off while its owner wants it running. What the socket
// brings goes to the owner's hooks.

import {
  CHALLENGE_TIMEOUT,
  CHALLENGE_TIMEOUT_MS,
  CONNECTION_CLOSED,
  CONNECTION_FAILED,
  CONNECTION_TIMEOUT,
  EVENT_REJECTED,
  NOT_CONNECTED,
  OK_TIMEOUT_MS,
  RECONNECT_BASE_MS,
  RECONNECT_MAX_MS,
  RelayNotSentError,
  RelayRefusedError,
  SOCKET_OPEN_TIMEOUT_MS,
  clearTimer,
  failureText,
  text,
  type Frame,
  type FrameSender,
  type RelayConnectionState,
  type RelaySigner,
  type Timer,
} from "./relayProtocol";
import { KIND_RELAY_LOGIN } from "./events";
import { loadEventVerifier } from "./eventVerifier";
import type { ArrivalQueue } from "./relayFrames";
import { openRelaySocket, resolveAuthRelayUrl, resolveRelayUrl, type RelaySocket } from "./relayUrls";
import { startEventVerifiers } from "./verifierPool";

type Phase = "idle" | "connecting" | "authenticating" | "connected";

interface OkWaiter {
  promise: Promise<string>;
  resolve(message: string): void;
  reject(error: Error): void;
  timer: Timer;
}

interface ChallengeWaiter {
  resolve(challenge: string): void;
  reject(error: Error): void;
}

/** What the connection tells its owner. */
export interface ConnectionHooks {
  report(state: RelayConnectionState, detail?: string): void;
  /** A frame of the open socket, run inside the arrival queue's handling. */
  frame(data: unknown): void;
  /** The login is done: the owner's subscriptions start on this connection. */
  connected(): void;
  /** The socket is gone (given up or closed); what waited on it has been told. */
  lost(): void;
}

export class RelayConnection implements FrameSender {
  private ws: RelaySocket | null = null;
  private readonly tenantUrl: string;
  private readonly authRelayUrl: string;
  private phase: Phase = "idle";
  private shouldRun = false;
  private connectPromise: Promise<void> | null = null;
  private reconnectTimer: Timer | null = null;
  private reconnectAttempt = 0;
  private openWait: ((error?: string) => void) | null = null;
  private pendingChallenge: string | null = null;
  private challengeWaiters: ChallengeWaiter[] = [];
  private challengeTimeout: Timer | null = null;
  private readonly pendingOk = new Map<string, OkWaiter>();

  constructor(
    url: string,
    private readonly signEvent: RelaySigner,
    private readonly arrivals: ArrivalQueue,
    private readonly hooks: ConnectionHooks,
  ) {
    this.tenantUrl = resolveRelayUrl(url);
    this.authRelayUrl = resolveAuthRelayUrl(url);
  }

  /** Keeps the connection up from now on; completes after the login and the owner's first requests. */
  connect(): Promise<void> {
    this.shouldRun = true;
    if (this.phase === "connected" && this.isOpen()) return Promise.resolve();
    if (this.connectPromise) return this.connectPromise;
    const attempt = this.runConnect().finally(() => {
      if (this.connectPromise === attempt) this.connectPromise = null;
    });
    this.connectPromise = attempt;
    return attempt;
  }

  /** No reconnect from now on (the socket stays until `teardownSocket`). */
  stopRunning(): void {
    this.shouldRun = false;
    this.reconnectAttempt = 0;
    clearTimer(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private async runConnect(): Promise<void> {
    if (this.ws) this.teardownSocket();
    this.pendingChallenge = null;
    this.hooks.report("connecting");
    this.phase = "connecting";
    try {
      startEventVerifiers();
      // The checks load while the socket opens and logs in; an event that comes before they are
      // loaded waits for them, in arrival order (ArrivalQueue.afterCheck).
      void loadEventVerifier();
      await this.openSocket();
      await this.authenticate();
      if (!this.shouldRun) throw new Error(CONNECTION_CLOSED);
      this.phase = "connected";
      this.reconnectAttempt = 0;
      this.hooks.connected();
    } catch (error) {
      const reason = failureText(error);
      this.phase = "idle";
      this.hooks.report("error", reason);
      this.teardownSocket();
      this.scheduleReconnect();
      throw new Error(reason, { cause: error });
    }
  }

  private openSocket(): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      let timer: Timer | null = null;
      const finish = (error?: string) => {
        if (this.openWait !== finish) return;
        this.openWait = null;
        clearTimer(timer);
        if (error === undefined) resolve();
        else reject(new Error(error));
      };
      this.openWait = finish;
      let socket: RelaySocket;
      try {
        socket = openRelaySocket(this.tenantUrl, this.authRelayUrl);
      } catch {
        finish(CONNECTION_FAILED);
        return;
      }
      this.ws = socket;
      timer = setTimeout(() => finish(CONNECTION_TIMEOUT), SOCKET_OPEN_TIMEOUT_MS);
      socket.onopen = () => finish();
      socket.onerror = () => finish(CONNECTION_FAILED);
      socket.onclose = () => {
        // A socket that closes before it opened, with or without an error first, fails the attempt.
        finish(CONNECTION_FAILED);
        // After the frames that came before the close.
        this.arrivals.inArrivalOrder(() => this.handleClose(socket));
      };
      socket.onmessage = (message) => {
        if (this.ws !== socket) return;
        // Typed as text, but a relay can send anything: a binary frame arrives as a Blob.
        const data: unknown = message.data;
        this.arrivals.handle(() => this.hooks.frame(data));
      };
    });
  }

  private handleClose(socket: RelaySocket): void {
    if (this.ws !== socket) return;
    const wasConnected = this.phase === "connected";
    this.ws = null;
    this.phase = "idle";
    this.resetAuthWaiters(CONNECTION_CLOSED);
    if (!this.shouldRun) return;
    if (wasConnected) this.hooks.report("disconnected", CONNECTION_CLOSED);
    this.scheduleReconnect();
  }

  private async authenticate(): Promise<void> {
    this.hooks.report("authenticating");
    this.phase = "authenticating";
    const challenge = await this.waitForChallenge();
    if (await this.takeEarlyLogin(challenge)) return;
    const event = await this.signEvent({
      kind: KIND_RELAY_LOGIN,
      content: "",
      tags: [
        ["relay", this.authRelayUrl],
        ["challenge", challenge],
      ],
    });
    this.send(["AUTH", event]);
    await this.waitForOk(event.id, "AUTH");
  }

  /**
   * The login the document's boot script made on this socket for this challenge (desktop program):
   * true once the relay accepted it, exactly as if this client had signed and sent it. False when
   * there is none, or it was never sent: the client then logs in itself.
   */
  private async takeEarlyLogin(challenge: string): Promise<boolean> {
    const socket = this.ws;
    const early = socket?.takeLogin?.(challenge);
    if (!early) return false;
    const event = await early.event.catch(() => null);
    if (event === null) return false;
    if (this.ws !== socket) throw new Error(CONNECTION_CLOSED);
    const ok = this.waitForOk(event.id, "AUTH");
    // Its OK may have come before this wait: the boot script saw it on its way.
    void early.ok.then((frame) => {
      if (this.ws === socket) this.handleOk(frame);
    });
    await ok;
    return true;
  }

  /** Detaches the socket's callbacks first: the desktop socket's `close` calls `onclose` at once. */
  teardownSocket(): void {
    const socket = this.ws;
    this.ws = null;
    this.arrivals.clear();
    if (socket) {
      socket.onopen = null;
      socket.onerror = null;
      socket.onclose = null;
      socket.onmessage = null;
      if (socket.readyState === socket.OPEN || socket.readyState === socket.CONNECTING) socket.close();
    }
    this.openWait?.(CONNECTION_CLOSED);
    this.resetAuthWaiters(CONNECTION_CLOSED);
    this.phase = "idle";
  }

  private resetAuthWaiters(reason: string): void {
    this.pendingChallenge = null;
    clearTimer(this.challengeTimeout);
    this.challengeTimeout = null;
    const challengeWaiters = this.challengeWaiters;
    this.challengeWaiters = [];
    for (const waiter of challengeWaiters) waiter.reject(new Error(reason));
    const pending = [...this.pendingOk.values()];
    this.pendingOk.clear();
    for (const waiter of pending) {
      clearTimer(waiter.timer);
      waiter.reject(new Error(reason));
    }
    this.hooks.lost();
  }

  private scheduleReconnect(): void {
    if (this.reconnectTimer !== null || !this.shouldRun) return;
    const delay = Math.min(RECONNECT_BASE_MS * 2 ** this.reconnectAttempt, RECONNECT_MAX_MS);
    this.reconnectAttempt += 1;
    this.reconnectTimer = setTimeout(() => {
      // Forgotten first: a timer still counted as pending would block every later retry.
      this.reconnectTimer = null;
      // The attempt has reported its failure already.
      this.connect().catch(() => {});
    }, delay);
  }

  private waitForChallenge(): Promise<string> {
    if (this.pendingChallenge !== null) {
      const challenge = this.pendingChallenge;
      this.pendingChallenge = null;
      return Promise.resolve(challenge);
    }
    return new Promise<string>((resolve, reject) => {
      this.challengeWaiters.push({ resolve, reject });
      clearTimer(this.challengeTimeout);
      this.challengeTimeout = setTimeout(() => {
        this.challengeTimeout = null;
        const waiters = this.challengeWaiters;
        this.challengeWaiters = [];
        for (const waiter of waiters) waiter.reject(new Error(CHALLENGE_TIMEOUT));
      }, CHALLENGE_TIMEOUT_MS);
    });
  }

  /** The relay's AUTH frame: its challenge goes to the login waiting for it, or waits for one. */
  deliverChallenge(challenge: string): void {
    const waiter = this.challengeWaiters.shift();
    if (!waiter) {
      this.pendingChallenge = challenge;
      return;
    }
    if (this.challengeWaiters.length === 0) {
      clearTimer(this.challengeTimeout);
      this.challengeTimeout = null;
    }
    waiter.resolve(challenge);
  }

  /** The relay's OK for an event: its message when accepted. A second wait shares the first. */
  waitForOk(id: string, label: string): Promise<string> {
    const existing = this.pendingOk.get(id);
    if (existing) return existing.promise;
    let resolve!: (message: string) => void;
    let reject!: (error: Error) => void;
    const promise = new Promise<string>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    const timer = setTimeout(() => {
      if (this.pendingOk.get(id)?.promise !== promise) return;
      this.pendingOk.delete(id);
      reject(new Error(`${label} OK timeout for ${id}`));
    }, OK_TIMEOUT_MS);
    this.pendingOk.set(id, { promise, resolve, reject, timer });
    return promise;
  }

  /** The relay's OK frame: settles the wait for its event, if any. */
  handleOk(frame: Frame): void {
    const id = text(frame[1]);
    const waiter = this.pendingOk.get(id);
    if (!waiter) return;
    this.pendingOk.delete(id);
    clearTimer(waiter.timer);
    const message = text(frame[3]);
    if (frame[2] === true) waiter.resolve(message);
    else waiter.reject(new RelayRefusedError(message || EVENT_REJECTED));
  }

  isOpen(): boolean {
    const ws = this.ws;
    return ws !== null && ws.readyState === ws.OPEN;
  }

  send(frame: Frame): void {
    const ws = this.ws;
    if (!ws || ws.readyState !== ws.OPEN) throw new RelayNotSentError(NOT_CONNECTED);
    ws.send(JSON.stringify(frame));
  }

  trySend(frame: Frame): boolean {
    try {
      this.send(frame);
      return true;
    } catch {
      return false;
    }
  }
}
