// What the pairing panel shows and how it moves between its eight states. One model per mounted
// panel: it attaches to the pairing events for the member's identity, starts, confirms and cancels,
// and drops every outcome that no longer belongs to the latest start.
import { isValidPairingUri } from "./links";
import { isSessionTimeout, pairingErrorMessage } from "./messages";
import type { PairingListeners } from "./pairingApi";

export type PairingPanelState = "idle" | "generating" | "qr" | "sas" | "transferring" | "done" | "error" | "expired";

export interface PairingPanelSnapshot {
  state: PairingPanelState;
  uri: string | null;
  sas: string | null;
  error: string | null;
  publicKey: string | null;
  /** The event listeners are in place: only then can a pairing start. */
  ready: boolean;
  /** The identity or the listeners could not be set up; a start sets them up again first. */
  setupFailed: boolean;
}

/** The operations the panel needs (the real ones in phonePairingPanelApi). */
export interface PairingPanelApi {
  /** The member's public key. */
  identity(): Promise<string>;
  /** Calls `changed` whenever the identity may have changed; returns the removal. */
  watchIdentity(changed: () => void): () => void;
  start(): Promise<string>;
  confirm(): Promise<void>;
  cancel(): Promise<void>;
  listen(listeners: PairingListeners): Promise<() => void>;
}

export const INVALID_LINK_TEXT = "Desktop produced an invalid pairing link. Try again.";
export const CONFIRM_FAILED_TEXT = "We couldn't send your identity. Try again.";
export const CODES_DIFFER_TEXT = "The codes didn't match. Pairing was canceled.";
export const ABORTED_PREFIX = "Pairing stopped: ";

const INITIAL: PairingPanelSnapshot = { state: "idle", uri: null, sas: null, error: null, publicKey: null, ready: false, setupFailed: false };

export class PairingPanelModel {
  private snapshot: PairingPanelSnapshot = INITIAL;
  private readonly subscribers = new Set<() => void>();
  /** Raised by every start, detach and identity change: older outcomes are dropped. */
  private requests = 0;
  /** Events count only while a pairing runs. */
  private active = false;
  private mounted = false;
  private lastIdentity: string | null = null;
  /** The identity whose listeners are attached or being attached. */
  private attachedFor: string | null = null;
  /** Raised by every attach and detach: a registration that finishes late is removed at once. */
  private attachment = 0;
  private unlisten: (() => void) | null = null;
  private unwatch: (() => void) | null = null;
  /** A start waits for the set-up it asked for again. */
  private startWhenReady = false;

  constructor(private readonly api: PairingPanelApi) {}

  get(): PairingPanelSnapshot {
    return this.snapshot;
  }

  subscribe(listener: () => void): () => void {
    this.subscribers.add(listener);
    return () => {
      this.subscribers.delete(listener);
    };
  }

  private set(change: Partial<PairingPanelSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of [...this.subscribers]) listener();
  }

  private cancelQuietly(): void {
    this.api.cancel().catch(() => {});
  }

  /** The panel is shown (again): learn the identity, and follow it. */
  mount(): void {
    if (this.mounted) return;
    this.mounted = true;
    this.unwatch = this.api.watchIdentity(() => this.askIdentity());
    this.askIdentity();
  }

  private askIdentity(): void {
    this.api.identity().then(
      (publicKey) => this.attach(publicKey),
      (failure: unknown) => {
        if (this.mounted && this.attachedFor === null) this.setupFailure(failure);
      },
    );
  }

  private setupFailure(failure: unknown): void {
    this.startWhenReady = false;
    this.active = false;
    this.set({ error: pairingErrorMessage(failure), state: "error", setupFailed: true });
  }

  /** The identity is known (or has changed): listen for its pairing events. */
  private attach(publicKey: string): void {
    if (!this.mounted || publicKey === this.attachedFor) return;
    const changed = this.lastIdentity !== null && this.lastIdentity !== publicKey;
    this.removeListeners();
    if (changed) {
      this.requests += 1;
      this.active = false;
      this.startWhenReady = false;
      this.set({ state: "idle", uri: null, sas: null, error: null });
      this.cancelQuietly();
    }
    this.lastIdentity = publicKey;
    this.attachedFor = publicKey;
    this.set({ publicKey, ready: false });
    const attachment = ++this.attachment;
    const live = () => this.mounted && this.active && attachment === this.attachment;
    const handlers: PairingListeners = {
      onSas: (sas) => {
        if (live()) this.set({ sas, state: "sas" });
      },
      onComplete: () => {
        if (!live()) return;
        this.active = false;
        this.set({ state: "done" });
      },
      onAborted: (reason) => {
        if (!live()) return;
        this.active = false;
        this.set({ error: ABORTED_PREFIX + reason, state: "error" });
      },
      onError: (message) => {
        if (!live()) return;
        this.active = false;
        if (isSessionTimeout(message)) this.set({ uri: null, sas: null, error: null, state: "expired" });
        else this.set({ error: pairingErrorMessage(message), state: "error" });
      },
    };
    this.api.listen(handlers).then(
      (remove) => {
        if (attachment !== this.attachment) {
          remove();
          return;
        }
        this.unlisten = remove;
        this.set({ ready: true, setupFailed: false });
        if (this.startWhenReady) {
          this.startWhenReady = false;
          this.start();
        }
      },
      (failure: unknown) => {
        if (attachment !== this.attachment) return;
        // Nothing is attached for this identity, so setting up again attaches it anew.
        this.attachedFor = null;
        this.setupFailure(failure);
      },
    );
  }

  private removeListeners(): void {
    this.attachment += 1;
    this.attachedFor = null;
    const remove = this.unlisten;
    this.unlisten = null;
    remove?.();
  }

  /** The panel goes away (leaving the settings page): a pairing under way is cancelled. */
  detach(): void {
    if (!this.mounted) return;
    this.mounted = false;
    this.requests += 1;
    this.active = false;
    this.startWhenReady = false;
    this.unwatch?.();
    this.unwatch = null;
    this.removeListeners();
    this.snapshot = { ...this.snapshot, ready: false };
    const { state } = this.snapshot;
    if (state !== "idle" && state !== "done") this.cancelQuietly();
  }

  /** "Start pairing", "New QR code", "Try again". */
  start(): void {
    if (!this.mounted) return;
    if (!this.snapshot.ready) {
      if (!this.snapshot.setupFailed) return;
      this.startWhenReady = true;
      this.set({ state: "generating", uri: null, sas: null, error: null, setupFailed: false });
      this.askIdentity();
      return;
    }
    const request = ++this.requests;
    this.active = true;
    this.set({ state: "generating", uri: null, sas: null, error: null });
    this.api.start().then(
      (uri) => {
        if (request !== this.requests) return;
        if (!uri || !isValidPairingUri(uri)) {
          this.active = false;
          this.set({ error: INVALID_LINK_TEXT, state: "error" });
          return;
        }
        // The phone may have answered before the link arrived here.
        this.set(this.snapshot.state === "generating" ? { uri, state: "qr" } : { uri });
      },
      (failure: unknown) => {
        if (request !== this.requests) return;
        this.active = false;
        this.set({ error: pairingErrorMessage(failure), state: "error" });
      },
    );
  }

  /** "Codes match": the confirmation and the credentials go to the phone. */
  confirm(): void {
    if (this.snapshot.state !== "sas") return;
    const request = this.requests;
    this.set({ state: "transferring" });
    this.api.confirm().catch((failure: unknown) => {
      if (request !== this.requests || this.snapshot.state !== "transferring") return;
      this.active = false;
      this.set({ error: failure instanceof Error ? failure.message : CONFIRM_FAILED_TEXT, state: "error" });
    });
  }

  /** "Cancel" on the code step: the codes differ. */
  deny(): void {
    if (this.snapshot.state !== "sas") return;
    this.active = false;
    this.cancelQuietly();
    this.set({ error: CODES_DIFFER_TEXT, state: "error" });
  }
}

/** The live region's text for a state. */
export function liveAnnouncement(snapshot: Pick<PairingPanelSnapshot, "state" | "sas">): string {
  switch (snapshot.state) {
    case "sas":
      return snapshot.sas ? `Verification code ${groupSasCode(snapshot.sas)} ready.` : "";
    case "transferring":
      return "Codes confirmed. Pairing your phone.";
    case "done":
      return "Your phone is now paired.";
    default:
      return "";
  }
}

/** "042917" as "042 917". */
export function groupSasCode(sas: string): string {
  return `${sas.slice(0, 3)} ${sas.slice(3)}`;
}
