// Types of the test phone (phone.mjs), for the page's browser tests that use it.
import type { Event } from "nostr-tools";

export type PhoneEvent = Event;

export type PhoneMessage = Record<string, unknown> & { type: string };

export interface TestPhone {
  qr: { pubkey: string; secret: string; relays: string[]; version: string | null };
  sk: Uint8Array;
  pubkey: string;
  sas: string;
  received: { event: PhoneEvent; message: PhoneMessage }[];
  problems: string[];
  message(body: unknown, options?: { tags?: string[][]; createdAt?: number }): PhoneEvent;
  offer(options?: { session?: string }): PhoneEvent;
  publish(event: PhoneEvent): Promise<string>;
  expectedTranscript(): string;
  transcriptMatches(sasConfirm: PhoneMessage): boolean;
  next(type: string, timeoutMs?: number): Promise<PhoneMessage>;
  close(): void;
}

export function startPhone(link: string, options?: { relayUrl?: string }): Promise<TestPhone>;

export const nip19: { decode(text: string): { type: string; data: unknown } };
export function getPublicKey(secretKey: Uint8Array): string;
