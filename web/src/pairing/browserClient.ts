// The desktop side of phone pairing when the page runs in a plain browser: the same link, messages
// and derivations as the desktop program's native pairing session, over a relay socket of the
// page's own, with the same four events towards the pairing panel.
import { bytesToHex } from "@noble/hashes/utils.js";
import { finalizeEvent } from "nostr-tools/pure";
import { DEFAULT_TENANT_HOST } from "../platform/buildConfig";
import { hostFromUrl, isLoopbackHost } from "../platform/communities";
import { constantTimeEqual, deriveSasKey, formatSasCode, hexInput, sasNumber, sharedSecretX, transcriptHash } from "./derivations";
import {
  PAIRING_EVENT_KIND,
  checkPairingEvent,
  cryptoRandom,
  openPairingMessage,
  sealPairingMessage,
  type OpenedMessage,
  type OutgoingMessage,
  type PairingEvent,
} from "./envelope";
import { discoverPairingRelay, type FetchLike } from "./relayDiscovery";
import { createPairingSession, wipePairingSession, type PairingSessionRecord } from "./session";

export interface PairingEventPayloads {
  "pairing-sas-received": { sas: string };
  "pairing-complete": Record<string, never>;
  "pairing-aborted": { reason: string };
  "pairing-error": { message: string };
}

export type PairingEventName = keyof PairingEventPayloads;

/** The part of a WebSocket the client uses; the browser's WebSocket is one. */
export interface PairingSocket {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  send(data: string): void;
  close(): void;
}

export type SocketFactory = (url: string) => PairingSocket;

export interface BrowserPairingClientOptions {
  socketFactory?: SocketFactory;
  fetchImpl?: FetchLike;
  /** Fills the array with random bytes and returns it (the browser's cryptographic source). */
  random?: (bytes: Uint8Array) => Uint8Array;
}

export const SUBSCRIPTION_ID = "pair";
export const SOCKET_OPEN_MS = 8_000;
export const AUTH_CHALLENGE_MS = 3_000;
export const AUTH_OK_MS = 5_000;
export const EOSE_MS = 10_000;
export const SESSION_MS = 130_000;

const OPEN = 1;

export const LOST_CONNECTION_TEXT = "Lost connection to pairing relay.";
export const SUPERSEDED_TEXT = "Pairing session was superseded";
export const NO_SESSION_TEXT = "no active pairing session";

export function localhostRefusalText(): string {
  return (
    "Pairing QR would point at this computer's localhost. The phone cannot reach it. " +
    `Start Vite with VITE_TENANT_URL=wss://${DEFAULT_TENANT_HOST}.`
  );
}

type Frame = unknown[];
type Handler<E extends PairingEventName> = (payload: PairingEventPayloads[E]) => void;

function parseFrame(data: unknown): Frame | null {
  if (typeof data !== "string") return null;
  try {
    const frame: unknown = JSON.parse(data);
    return Array.isArray(frame) ? frame : null;
  } catch {
    return null;
  }
}

/** A failure of the socket steps, whose text is emitted as it is. */
class SocketStepError extends Error {}

export class BrowserPairingClient {
  private readonly socketFactory: SocketFactory;
  private readonly fetchImpl: FetchLike;
  private readonly random: (bytes: Uint8Array) => Uint8Array;
  private session: PairingSessionRecord | null = null;
  /** The credentials text, kept only until it has been sealed for the phone. */
  private pendingPayload: string | null = null;
  private socket: PairingSocket | null = null;
  private outbound: string[] = [];
  private generation = 0;
  private closed = false;
  /** Set once the subscription is in place: from then on frames are pairing messages. */
  private live = false;
  private seenIds = new Set<string>();
  private sessionTimer: ReturnType<typeof setTimeout> | null = null;
  /** Frames that came while no step was waiting, and whether the socket has ended. */
  private inbox: Frame[] = [];
  private socketEnded = false;
  /** Where frames and the socket's end go while a step waits for one. */
  private frameSink: ((frame: Frame) => void) | null = null;
  private closeSink: (() => void) | null = null;
  /** Ends the step waiting now (its generation is then stale). */
  private cancelWait: (() => void) | null = null;
  private readonly listeners = new Map<PairingEventName, Set<(payload: never) => void>>();

  constructor(options: BrowserPairingClientOptions = {}) {
    this.socketFactory = options.socketFactory ?? ((url) => new WebSocket(url) as unknown as PairingSocket);
    this.fetchImpl = options.fetchImpl ?? ((input, init) => fetch(input, init));
    this.random = options.random ?? cryptoRandom;
  }

  /** Starts a session for the community relay; resolves with the pairing link. */
  async start(relayUrl: string, credentialsPayload: string): Promise<string> {
    this.stop();
    this.closed = false;
    const generation = ++this.generation;
    this.pendingPayload = credentialsPayload;
    const pairingRelay = await discoverPairingRelay(relayUrl, this.fetchImpl);
    if (isLoopbackHost(hostFromUrl(pairingRelay))) {
      if (generation === this.generation) this.pendingPayload = null;
      throw new Error(localhostRefusalText());
    }
    if (generation !== this.generation) throw new Error(SUPERSEDED_TEXT);
    const session = createPairingSession(pairingRelay, this.random);
    this.session = session;
    void this.runSocket(generation, session);
    return session.qrUri;
  }

  /** Sends the confirmation and then the credentials, back to back. */
  confirmSas(): void {
    const session = this.session;
    if (!session || this.pendingPayload === null) throw new Error(NO_SESSION_TEXT);
    if (session.state !== "confirming" || session.peerPubkeyHex === null || session.sasInput === null) {
      throw new Error("no SAS to confirm");
    }
    const hash = transcriptHash(
      session.sessionSecret,
      session.sessionId,
      session.ephemeralPubkeyHex,
      session.peerPubkeyHex,
      session.sasInput,
    );
    this.send(session, { type: "sas-confirm", transcript_hash: bytesToHex(hash) });
    session.state = "transferring";
    const payload = this.pendingPayload;
    this.pendingPayload = null;
    this.send(session, { type: "payload", payload_type: "custom", payload });
    session.state = "payload";
  }

  /** Tells the phone, when it is known, that the member stopped; then stops. */
  cancel(): void {
    const session = this.session;
    if (session?.peerPubkeyHex) {
      try {
        this.send(session, { type: "abort", reason: "user_denied" });
      } catch {
        // the session ends whether or not the phone hears of it
      }
    }
    this.stop();
  }

  /** Drops the session and closes the socket; nothing is emitted. */
  stop(): void {
    this.generation += 1;
    this.closed = true;
    this.live = false;
    this.outbound = [];
    this.pendingPayload = null;
    this.seenIds = new Set();
    if (this.session) wipePairingSession(this.session);
    this.session = null;
    if (this.sessionTimer !== null) clearTimeout(this.sessionTimer);
    this.sessionTimer = null;
    this.frameSink = null;
    this.closeSink = null;
    this.inbox = [];
    this.socketEnded = false;
    const cancelWait = this.cancelWait;
    this.cancelWait = null;
    cancelWait?.();
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onopen = socket.onmessage = socket.onerror = socket.onclose = null;
      try {
        socket.close();
      } catch {
        // already closed
      }
    }
  }

  /** Adds a handler of one event; handlers run synchronously, in the order they were added. */
  on<E extends PairingEventName>(event: E, handler: Handler<E>): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const own = (payload: PairingEventPayloads[E]) => handler(payload);
    set.add(own as (payload: never) => void);
    return () => {
      this.listeners.get(event)?.delete(own as (payload: never) => void);
    };
  }

  private emit<E extends PairingEventName>(event: E, payload: PairingEventPayloads[E]): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) {
      try {
        (handler as Handler<E>)(payload);
      } catch (error) {
        // One failing handler keeps neither the others nor the client from going on.
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  }

  /** Ends the session of `generation` with an error event (the client is stopped first). */
  private fail(generation: number, message: string): void {
    if (generation !== this.generation) return;
    this.stop();
    this.emit("pairing-error", { message });
  }

  private send(session: PairingSessionRecord, message: OutgoingMessage): void {
    const event = sealPairingMessage(
      { secretKey: session.secretKey, publicKeyHex: session.ephemeralPubkeyHex, peerPubkeyHex: session.peerPubkeyHex },
      message,
      Math.floor(Date.now() / 1000),
      this.random,
    );
    this.sendEvent(event);
  }

  /** Sends an event frame at once on a live socket, else queues it for when the session is live. */
  sendEvent(event: PairingEvent): void {
    const frame = JSON.stringify(["EVENT", event]);
    if (this.live && this.socket?.readyState === OPEN) this.socket.send(frame);
    else this.outbound.push(frame);
  }

  /**
   * Waits up to `ms` for a frame that `match` accepts (null when none comes); the socket's end
   * meanwhile fails with `closedText`.
   */
  private waitFrame(ms: number, match: (frame: Frame) => boolean, closedText: string): Promise<Frame | null> {
    return new Promise((resolve, reject) => {
      for (let frame = this.inbox.shift(); frame; frame = this.inbox.shift()) {
        if (match(frame)) {
          resolve(frame);
          return;
        }
      }
      if (this.socketEnded) {
        reject(new SocketStepError(closedText));
        return;
      }
      const done = () => {
        clearTimeout(timer);
        this.frameSink = null;
        this.closeSink = null;
        this.cancelWait = null;
      };
      const timer = setTimeout(() => {
        done();
        resolve(null);
      }, ms);
      this.frameSink = (frame) => {
        if (!match(frame)) return;
        done();
        resolve(frame);
      };
      this.closeSink = () => {
        done();
        reject(new SocketStepError(closedText));
      };
      this.cancelWait = () => {
        done();
        resolve(null);
      };
    });
  }

  private waitOpen(socket: PairingSocket): Promise<void> {
    return new Promise((resolve, reject) => {
      const done = () => {
        clearTimeout(timer);
        this.closeSink = null;
        this.cancelWait = null;
      };
      const timer = setTimeout(() => {
        done();
        reject(new SocketStepError("WebSocket connection timeout"));
      }, SOCKET_OPEN_MS);
      const failed = () => {
        done();
        reject(new SocketStepError("WebSocket connection failed"));
      };
      socket.onopen = () => {
        done();
        resolve();
      };
      socket.onerror = failed;
      this.closeSink = failed;
      this.cancelWait = () => {
        done();
        resolve();
      };
    });
  }

  private async runSocket(generation: number, session: PairingSessionRecord): Promise<void> {
    const stale = () => generation !== this.generation;
    try {
      const socket = this.socketFactory(session.relayUrl);
      this.socket = socket;
      socket.onmessage = ({ data }) => {
        if (stale()) return;
        if (this.live) {
          this.onMessage(data);
          return;
        }
        const frame = parseFrame(data);
        if (!frame) return;
        if (this.frameSink) this.frameSink(frame);
        else this.inbox.push(frame);
      };
      socket.onclose = () => {
        if (stale()) return;
        this.socketEnded = true;
        if (this.live) this.onLost(generation);
        else this.closeSink?.();
      };
      await this.waitOpen(socket);
      if (stale()) return;
      socket.onerror = null;

      const challenge = await this.waitFrame(
        AUTH_CHALLENGE_MS,
        (f) => f[0] === "AUTH" && typeof f[1] === "string",
        "relay closed during auth",
      );
      if (stale()) return;
      if (challenge) await this.login(generation, socket, session, challenge[1] as string);
      if (stale()) return;

      socket.send(JSON.stringify(["REQ", SUBSCRIPTION_ID, { kinds: [PAIRING_EVENT_KIND], "#p": [session.ephemeralPubkeyHex] }]));
      const eose = await this.waitFrame(EOSE_MS, (f) => f[0] === "EOSE" && f[1] === SUBSCRIPTION_ID, LOST_CONNECTION_TEXT);
      if (stale()) return;
      if (!eose) throw new SocketStepError("timeout waiting for EOSE");

      this.live = true;
      this.inbox = [];
      for (const frame of this.outbound.splice(0)) socket.send(frame);
      this.sessionTimer = setTimeout(() => this.fail(generation, "Session timed out"), SESSION_MS);
    } catch (error) {
      const message = error instanceof SocketStepError && error.message !== "" ? error.message : "WebSocket connection failed";
      this.fail(generation, message);
    }
  }

  private async login(generation: number, socket: PairingSocket, session: PairingSessionRecord, challenge: string): Promise<void> {
    const auth = finalizeEvent(
      {
        kind: 22242,
        content: "",
        tags: [
          ["relay", session.relayUrl],
          ["challenge", challenge],
        ],
        created_at: Math.floor(Date.now() / 1000),
      },
      session.secretKey,
    );
    socket.send(JSON.stringify(["AUTH", auth]));
    const ok = await this.waitFrame(AUTH_OK_MS, (f) => f[0] === "OK" && f[1] === auth.id, "relay closed during auth");
    if (generation !== this.generation) return;
    if (!ok) throw new SocketStepError("timeout waiting for auth OK");
    if (ok[2] !== true) throw new SocketStepError(`auth rejected: ${typeof ok[3] === "string" ? ok[3] : "auth rejected"}`);
  }

  private onLost(generation: number): void {
    if (this.sessionTimer !== null) clearTimeout(this.sessionTimer);
    this.sessionTimer = null;
    if (this.closed) return;
    this.fail(generation, LOST_CONNECTION_TEXT);
  }

  /** One frame of the live session. */
  private onMessage(data: unknown): void {
    const session = this.session;
    if (!session) return;
    const frame = parseFrame(data);
    if (!frame || frame[0] !== "EVENT" || frame[1] !== SUBSCRIPTION_ID) return;
    const event = frame[2] as Partial<PairingEvent> | undefined;
    if (!event || typeof event !== "object" || typeof event.id !== "string" || event.kind !== PAIRING_EVENT_KIND) return;
    const refusal = checkPairingEvent(event, {
      ownPubkeyHex: session.ephemeralPubkeyHex,
      peerPubkeyHex: session.peerPubkeyHex,
      seenIds: this.seenIds,
    });
    if (refusal !== null) return;
    const checked = event as PairingEvent;
    this.seenIds.add(checked.id);
    const message = openPairingMessage(session.secretKey, checked);
    if (!message) return;
    this.handleMessage(session, checked, message);
  }

  private handleMessage(session: PairingSessionRecord, event: PairingEvent, message: OpenedMessage): void {
    const generation = this.generation;
    switch (message.type) {
      case "abort":
        // Only the phone that answered the link can end the session; before its offer nobody can.
        if (session.peerPubkeyHex === null) return;
        this.stop();
        this.emit("pairing-aborted", { reason: typeof message.reason === "string" ? message.reason : "unknown" });
        return;
      case "offer":
        if (session.state === "waiting") this.handleOfferMessage(generation, session, event, message);
        return;
      case "complete":
        if (session.state !== "payload" && session.state !== "transferring") return;
        if (message.success === true) {
          session.state = "complete";
          this.stop();
          this.emit("pairing-complete", {});
        } else {
          this.fail(
            generation,
            message.success === false ? "Mobile device reported failure importing credentials" : "Pairing did not complete",
          );
        }
        return;
      default:
        return;
    }
  }

  /** The phone's offer: its version and session id checked, it becomes the peer and the code is derived. */
  private handleOfferMessage(generation: number, session: PairingSessionRecord, event: PairingEvent, message: OpenedMessage): void {
    const version = message.version === undefined ? 1 : message.version;
    if (version !== 1) {
      this.fail(generation, `unsupported pairing version ${String(version)}`);
      return;
    }
    let received: Uint8Array | null;
    try {
      received = typeof message.session_id === "string" ? hexInput(message.session_id) : null;
    } catch {
      received = null;
    }
    if (!received || !constantTimeEqual(received, session.sessionId)) {
      this.fail(generation, "pairing session id mismatch");
      return;
    }
    let code: string;
    try {
      const shared = sharedSecretX(session.secretKey, event.pubkey);
      const sasKey = deriveSasKey(shared, session.sessionSecret);
      shared.fill(0);
      code = formatSasCode(sasNumber(sasKey));
      session.sasInput = sasKey;
    } catch {
      this.fail(generation, "Invalid pairing offer");
      return;
    }
    session.peerPubkeyHex = event.pubkey;
    session.sasCode = code;
    session.state = "confirming";
    this.emit("pairing-sas-received", { sas: code });
  }
}

/** The page's one browser pairing client. */
export const pairingClient = new BrowserPairingClient();
