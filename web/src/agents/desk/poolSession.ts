// A desk from the isolated-computer pool: the directory mints a session whose harness and desktop
// URLs carry a session token. This module asks for one, checks the answer, turns a refusal into the
// text the desk shows and decides how often to ask again.
import * as v from "valibot";
import { DirectoryError, directoryRequest, type DirectoryBody } from "../../directory/client";
import { answerFields, jsonObject, maybeNumber, numberOr, readContract } from "../../platform/records";

export interface PoolSession {
  harnessUrl: string;
  desktopUrl: string;
}

/** How many desks the member's account holds against its soft cap, and its place in the queue. */
export interface AccountCap {
  activeDesks: number;
  softCap: number;
  queuePosition?: number;
}

export const POOL_SESSION_TIMEOUT_MS = 60_000;
export const POOL_SESSION_STALE_MS = 60_000;
export const ACCOUNT_QUEUED_MESSAGE = "Account desk limit reached — queued for managed pool";
export const POOL_NOT_CONFIGURED_MESSAGE =
  "Isolated computer pool is not configured on this directory host. The shell will not use the shared tenant desktop.";
export const DIRECTORY_SERVICE_ERROR_MESSAGE = "Directory service error — check Host status and retry.";
export const BOT_INSTANCE_REQUIRED = "botInstanceId or botId is required";

/** The account holds as many desks as it may: the session waits in the managed pool's queue. */
export class AccountDeskLimitError extends Error {
  readonly accountCap: AccountCap;

  constructor(accountCap: AccountCap, message: string = ACCOUNT_QUEUED_MESSAGE) {
    super(message);
    this.name = "ComputerPoolAccountQueuedError";
    this.accountCap = accountCap;
  }
}

const trimmedText = (value: unknown): string => (typeof value === "string" ? value.trim() : "");
const ownText = (value: unknown): string | undefined => (typeof value === "string" && value.trim() !== "" ? value : undefined);

/** The trimmed lower-case instance id, else the bot id the same way; "" when both are blank. */
function instanceKeyOrEmpty(botInstanceId: string | null | undefined, botId: string | null | undefined): string {
  return trimmedText(botInstanceId).toLowerCase() || trimmedText(botId).toLowerCase();
}

/** The key that names one bot's desk in the pool. */
export function botInstanceKey(botInstanceId: string | null | undefined, botId: string | null | undefined): string {
  const key = instanceKeyOrEmpty(botInstanceId, botId);
  if (key === "") throw new Error(BOT_INSTANCE_REQUIRED);
  return key;
}

/**
 * Whether a URL may stand for a pool desk: one whose path holds "/s/" must carry a non-empty
 * "session_token"; any other absolute URL passes; anything that is no absolute URL fails.
 */
export function hasSessionToken(url: unknown): boolean {
  if (typeof url !== "string") return false;
  let parsed: URL;
  try {
    parsed = new URL(url.trim());
  } catch {
    return false;
  }
  if (!parsed.pathname.includes("/s/")) return true;
  return trimmedText(parsed.searchParams.get("session_token")) !== "";
}

const poolUrl = v.fallback(v.pipe(v.string(), v.trim()), "");

// Both addresses must be there before either is looked at for its token.
const poolSessionSchema = v.pipe(
  answerFields({ harnessUrl: poolUrl, desktopUrl: poolUrl }),
  v.check(({ harnessUrl }) => harnessUrl !== "", "Pool session missing harnessUrl"),
  v.check(({ desktopUrl }) => desktopUrl !== "", "Pool session missing desktopUrl"),
  v.check(({ harnessUrl }) => hasSessionToken(harnessUrl), "Pool session harness URL missing session_token"),
  v.check(({ desktopUrl }) => hasSessionToken(desktopUrl), "Pool session desktop URL missing session_token"),
);

/** A success answer as a `PoolSession`, or the first thing wrong with it. */
export function checkPoolSession(body: unknown): PoolSession {
  return readContract(poolSessionSchema, body);
}

// An `accountCap` that is no object reads as none.
const accountCapSchema = v.fallback(
  v.optional(jsonObject({ activeDesks: numberOr(0), softCap: numberOr(0), queuePosition: maybeNumber })),
  undefined,
);

/** The answer's `accountCap` when it has one (an object); missing counts read as 0. */
export function accountCapOf(body: DirectoryBody): AccountCap | undefined {
  const cap = v.parse(accountCapSchema, body.accountCap);
  if (!cap) return undefined;
  const { activeDesks, softCap, queuePosition } = cap;
  return { activeDesks, softCap, ...(queuePosition !== undefined ? { queuePosition } : {}) };
}

/** The text of a refused pool session: the first rule that applies. */
export function poolSessionErrorMessage(status: number, body: DirectoryBody): string {
  const message = ownText(body.message);
  if (status === 404 && body.mode === "shared_tenant_desktop") return message ?? POOL_NOT_CONFIGURED_MESSAGE;
  const cap = status === 429 ? accountCapOf(body) : undefined;
  if (cap) {
    if (cap.queuePosition !== undefined) return `Desk limit reached (${cap.activeDesks}/${cap.softCap}) — queue position ${cap.queuePosition}`;
    return message ?? ACCOUNT_QUEUED_MESSAGE;
  }
  if (body.error === "pool_unavailable" && message !== undefined) return message;
  if (body.message === "Unexpected directory error") return DIRECTORY_SERVICE_ERROR_MESSAGE;
  return message ?? ownText(body.error) ?? `Computer session failed (${status})`;
}

export interface PoolSessionRequest {
  directoryHttpUrl: string;
  memberPubkey: string;
  communityHost: string;
  botId: string;
  botInstanceId?: string | null;
  shared?: boolean;
}

/**
 * Asks the community's directory for a pool desk (signed like every directory call, within 60 s).
 * A refusal fails with its text; a queued account with `AccountDeskLimitError`.
 */
export async function requestPoolSession(request: PoolSessionRequest): Promise<PoolSession> {
  const { directoryHttpUrl, memberPubkey, communityHost, botId, botInstanceId, shared = false } = request;
  const instance = botInstanceKey(botInstanceId, botId);
  let body: DirectoryBody;
  try {
    body = await directoryRequest({ directoryHttpUrl, communityHost, pubkey: memberPubkey }, "/computer/session", {
      method: "POST",
      body: { botId, botInstanceId: instance, shared },
      timeoutMs: POOL_SESSION_TIMEOUT_MS,
    });
  } catch (error) {
    if (!(error instanceof DirectoryError) || error.status === undefined) throw error;
    const answer = error.body ?? {};
    const message = poolSessionErrorMessage(error.status, answer);
    const cap = error.status === 429 ? accountCapOf(answer) : undefined;
    if (cap) throw new AccountDeskLimitError(cap, message);
    throw new Error(message, { cause: error });
  }
  return checkPoolSession(body);
}

// ---- retries ------------------------------------------------------------------------------------

const QUEUED_RETRIES = 8;
const OTHER_RETRIES = 2;
const NOT_RETRIED = /Isolated computer pool|Computer session failed \((401|404)\)/;

const isQueued = (error: unknown): error is AccountDeskLimitError =>
  error instanceof AccountDeskLimitError || (error instanceof Error && error.name === "ComputerPoolAccountQueuedError");

/** Whether the query asks again after its `failureCount`-th failure (0 for the first). */
export function poolSessionRetry(failureCount: number, error: unknown): boolean {
  if (isQueued(error)) return failureCount < QUEUED_RETRIES;
  const message = error instanceof Error ? error.message : String(error);
  if (NOT_RETRIED.test(message)) return false;
  return failureCount < OTHER_RETRIES;
}

/** How long the query waits before that retry. */
export function poolSessionRetryDelay(failureCount: number, error: unknown): number {
  if (isQueued(error)) return Math.min(5_000 + 2_000 * failureCount, 15_000);
  return 1_000;
}

// ---- the query key ------------------------------------------------------------------------------

export const POOL_SESSION_QUERY = "computer-pool-session";

export interface PoolSessionKeyOptions {
  /** One session serves every bot of the member in the community. */
  accountScoped?: boolean;
  botId?: string | null;
  botInstanceId?: string | null;
  shared?: boolean;
}

export function poolSessionQueryKey(
  directoryHttpUrl: string,
  memberPubkey: string | null | undefined,
  communityHost: string,
  { accountScoped = false, botId, botInstanceId, shared = false }: PoolSessionKeyOptions = {},
): readonly unknown[] {
  const head = [POOL_SESSION_QUERY, directoryHttpUrl, memberPubkey ?? "", communityHost] as const;
  if (accountScoped) return [...head, "account"];
  return [...head, instanceKeyOrEmpty(botInstanceId, botId), shared === true];
}
