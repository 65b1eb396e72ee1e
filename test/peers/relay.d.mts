// Types of the test relay (relay.mjs), for the page's browser tests that use it.
import type { Event } from "nostr-tools";

export interface RelayFrame {
  conn: RelayConnection;
  text: string;
  msg: unknown;
}

export interface RelayConnection {
  open: boolean;
  authed: string | null;
  received: string[];
  published: Event[];
  terminate(): void;
  close(code?: number, reason?: string): void;
}

export interface RelayOptions {
  host?: string;
  port?: number;
  auth?: false | "accept" | "reject" | "silent";
  rejectReason?: string;
  challengeDelayMs?: number;
  eose?: false | "manual";
  closeAfterEose?: "close" | "terminate";
}

export interface TestRelay {
  url: string;
  connections: RelayConnection[];
  frames: RelayFrame[];
  subscribed(pubkey: string): boolean;
  releaseEose(): void;
  framesWhere(pred: (msg: unknown[], frame: RelayFrame) => boolean): RelayFrame[];
  waitFor<T>(pred: (relay: TestRelay) => T, timeoutMs?: number): Promise<T>;
  close(): Promise<void>;
}

export function startRelay(options?: RelayOptions): Promise<TestRelay>;

export interface InfoServer {
  host: string;
  port: number;
  origin: string;
  requests: { method: string; url: string; accept?: string }[];
  close(): Promise<void>;
}

export function startInfoServer(options?: { host?: string; port?: number; doc?: unknown }): Promise<InfoServer>;
