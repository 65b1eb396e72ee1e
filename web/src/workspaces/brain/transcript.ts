// The brain transcript of one member in one community, kept in local storage as a JSON array of
// turns, oldest first. What is stored is bounded, so that the transcript can never fill the
// storage: the newest turns that fit in STORED_TURNS_MAX turns and STORED_TRANSCRIPT_BYTES bytes.
import { isRecord } from "../../platform/jsonValue";
import { readStoredJson, writeStoredText } from "../../platform/webStorage";

export interface BrainCitation {
  source: string;
  title: string;
  snippet: string;
  score: number;
}

export interface BrainTurn {
  role: "user" | "brain";
  text: string;
  citations?: BrainCitation[];
  /** The retrieval mode the brain reported. */
  mode?: string;
  /** The answer said that memory access was denied. */
  denied?: boolean;
}

const KEY_PREFIX = "platform-brain-transcript:";

/** The newest turns kept, on screen and in the storage. */
export const STORED_TURNS_MAX = 200;
/** At most this much stored transcript (its JSON text in UTF-8) per community and member. */
export const STORED_TRANSCRIPT_BYTES = 512 * 1024;

/** A community host as the transcript key takes it: trimmed, lower case, one trailing "." dropped. */
export function normalizeBrainHost(host: string | null | undefined): string {
  const text = (host ?? "").trim().toLowerCase();
  return text.endsWith(".") ? text.slice(0, -1) : text;
}

/** The storage key of a member's transcript in a community; null when either is blank. */
export function brainTranscriptKey(pubkey: string | null | undefined, communityHost: string | null | undefined): string | null {
  const host = normalizeBrainHost(communityHost);
  const key = (pubkey ?? "").trim().toLowerCase();
  return host === "" || key === "" ? null : `${KEY_PREFIX}${host}:${key}`;
}

export function isBrainCitation(value: unknown): value is BrainCitation {
  return (
    isRecord(value) &&
    typeof value.source === "string" &&
    typeof value.title === "string" &&
    typeof value.snippet === "string" &&
    typeof value.score === "number"
  );
}

export function isBrainTranscriptTurn(value: unknown): value is BrainTurn {
  if (!isRecord(value)) return false;
  if (value.role !== "user" && value.role !== "brain") return false;
  if (typeof value.text !== "string") return false;
  if (value.citations !== undefined && !(Array.isArray(value.citations) && value.citations.every(isBrainCitation))) return false;
  return value.mode === undefined || typeof value.mode === "string";
}

/** The stored transcript; empty without a key or storage, or when the value is unreadable. Invalid turns are dropped one by one. */
export function loadBrainTranscript(pubkey: string | null | undefined, communityHost: string | null | undefined): BrainTurn[] {
  const key = brainTranscriptKey(pubkey, communityHost);
  if (key === null) return [];
  const stored = readStoredJson("local", key);
  return Array.isArray(stored) ? stored.filter(isBrainTranscriptTurn) : [];
}

const utf8 = new TextEncoder();

/** The newest turns whose JSON array fits in the bounds of the stored transcript. */
export function storableTurns(turns: readonly BrainTurn[]): BrainTurn[] {
  const newest = turns.slice(-STORED_TURNS_MAX);
  const sizes = newest.map((turn) => utf8.encode(JSON.stringify(turn)).length);
  // "[", "]" and a comma between each two turns.
  let bytes = 2 + sizes.reduce((sum, size) => sum + size, 0) + Math.max(0, newest.length - 1);
  let first = 0;
  while (first < newest.length && bytes > STORED_TRANSCRIPT_BYTES) {
    bytes -= (sizes[first] as number) + (first < newest.length - 1 ? 1 : 0);
    first += 1;
  }
  return newest.slice(first);
}

/**
 * Writes the newest turns that fit (storableTurns); without a key or storage nothing is written.
 * Whether the storage took it: a full storage refuses, and the caller keeps its turns in memory.
 */
export function saveBrainTranscript(pubkey: string | null | undefined, communityHost: string | null | undefined, turns: readonly BrainTurn[]): boolean {
  const key = brainTranscriptKey(pubkey, communityHost);
  return key !== null && writeStoredText("local", key, JSON.stringify(storableTurns(turns)));
}

/**
 * The brain turn of an answer, in the form the loader accepts: the brain's citations without the
 * ones that are not well formed (none when it sent no list), its mode only when it is text. Stored
 * as received, one scoreless citation or a null mode would make the next load drop the whole turn.
 */
export function brainTurnOf(answer: { answer?: unknown; citations?: unknown; mode?: unknown; memory?: unknown }): BrainTurn {
  const turn: BrainTurn = { role: "brain", text: answer.answer as string };
  if (Array.isArray(answer.citations)) turn.citations = answer.citations.filter(isBrainCitation);
  if (typeof answer.mode === "string") turn.mode = answer.mode;
  if (isRecord(answer.memory) && answer.memory.denied === true) turn.denied = true;
  return turn;
}
