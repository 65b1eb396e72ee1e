// The brain conversations of this page, one per community and member key, in a module store that
// outlives the brain screen: the turns as the screen shows them and the question still out at the
// brain. A question asked before the member left the view comes back with its answer, and no
// second question can go out while the first is unanswered, so the transcript stays question,
// answer, question, answer. The turns live here first; the stored transcript follows them when the
// storage takes it, so a full storage never takes a question off the screen.
import { isDemoSeedEnabled } from "../../platform/featureFlags";
import { createStore, useStoreSnapshot } from "../../platform/store";
import { demoBrainTranscript } from "./demoSeed";
import { STORED_TURNS_MAX, loadBrainTranscript, normalizeBrainHost, saveBrainTranscript, type BrainTurn } from "./transcript";

/** One member in one community: the key trimmed and in lower case, the host as the transcript takes it. */
export interface BrainScope {
  pubkey: string;
  host: string;
}

export interface BrainSession {
  /** Oldest first, the newest STORED_TURNS_MAX. */
  turns: readonly BrainTurn[];
  /** The question the brain has not answered yet. */
  pending: string | null;
  /** The last query's failure, until the next question. */
  error: string | null;
}

export function brainScopeOf(pubkey: string | null | undefined, communityHost: string | null | undefined): BrainScope {
  return { pubkey: (pubkey ?? "").trim().toLowerCase(), host: normalizeBrainHost(communityHost) };
}

const scopeKey = (scope: BrainScope) => `${scope.host}\n${scope.pubkey}`;

const sessions = createStore(() => new Map<string, BrainSession>());

function loadTurns(scope: BrainScope): BrainTurn[] {
  const turns = loadBrainTranscript(scope.pubkey, scope.host);
  if (turns.length > 0 || !isDemoSeedEnabled()) return turns;
  // A demo build starts an empty transcript with the seed, stored so that new turns follow it.
  const seeded = demoBrainTranscript();
  saveBrainTranscript(scope.pubkey, scope.host, seeded);
  return seeded;
}

/** The scope's conversation; the first read in this page loads its stored transcript. */
export function brainSession(scope: BrainScope): BrainSession {
  const all = sessions.get();
  const key = scopeKey(scope);
  let session = all.get(key);
  if (!session) {
    session = { turns: loadTurns(scope), pending: null, error: null };
    all.set(key, session);
  }
  return session;
}

function change(scope: BrainScope, next: (session: BrainSession) => BrainSession): void {
  const session = next(brainSession(scope));
  sessions.get().set(scopeKey(scope), session);
  sessions.notify();
}

function addTurn(scope: BrainScope, session: BrainSession, turn: BrainTurn): BrainTurn[] {
  const turns = [...session.turns, turn].slice(-STORED_TURNS_MAX);
  // Without a key nothing is stored; a refused write leaves the turns here all the same.
  saveBrainTranscript(scope.pubkey, scope.host, turns);
  return turns;
}

/** Puts the question on screen as out at the brain; false while another is still out. */
export function beginBrainQuestion(scope: BrainScope, question: string): boolean {
  if (brainSession(scope).pending !== null) return false;
  change(scope, (session) => ({ turns: addTurn(scope, session, { role: "user", text: question }), pending: question, error: null }));
  return true;
}

/** The brain's answer to the scope's question, wherever the member is now. */
export function answerBrainQuestion(scope: BrainScope, turn: BrainTurn): void {
  change(scope, (session) => ({ turns: addTurn(scope, session, turn), pending: null, error: null }));
}

/** The question failed: it stays, and the failure shows until the next one. */
export function failBrainQuestion(scope: BrainScope, error: string): void {
  change(scope, (session) => ({ ...session, pending: null, error }));
}

/** The scope's conversation; the view renders again when it changes. */
export function useBrainSession(scope: BrainScope): BrainSession {
  return useStoreSnapshot(sessions, () => brainSession(scope));
}

/** Forgets every conversation, so the next read loads from the storage again (for tests). */
export function forgetBrainSessions(): void {
  sessions.reset();
}
