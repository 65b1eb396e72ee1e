// The page's client of the community's directory service: who is a member and with which role,
// invites, connectors, the bots' skills and routines, the brain access matrix, team templates,
// usage and the unread badge. One request function carries every call (headers, time limit, the
// signed authorisation on the desktop transport, the reading of failures); it holds no state.
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex } from "@noble/hashes/utils.js";
import { bytesToBase64 } from "../platform/base64";
import { hostFetch, untilAborted } from "../platform/hostFetch";
import { signEvent } from "../platform/identity";
import * as v from "valibot";
import { isRecord, parseJson } from "../platform/jsonValue";
import { flagOr, idText, maybeNullableText, maybeText, readList, readRecord, textList, textOr } from "../platform/records";
import { resolveServiceConfig } from "../platform/serviceConfig";
import { usesNativeTransport } from "../platform/transport";

// ---- context and records ------------------------------------------------------------------------

export interface DirectoryContext {
  /** Base URL of the community's directory service. */
  directoryHttpUrl: string;
  /** The community's host and port as the relay sees it; sent as "X-Community-Host". */
  communityHost: string;
  /** The member's public key (64 lower-case hex digits); sent as "X-Platform-Pubkey". */
  pubkey?: string;
  /** Time limit of each call in ms; DIRECTORY_TIMEOUT_MS when not given. */
  timeoutMs?: number;
}

/** The context of the community of `tenantUrl` (the active community when empty or missing). */
export function directoryContextFor(pubkey: string | null | undefined, tenantUrl?: string): DirectoryContext {
  const config = resolveServiceConfig(tenantUrl?.trim() || undefined);
  const ctx: DirectoryContext = { directoryHttpUrl: config.directoryHttpUrl, communityHost: config.kavelPublicHost };
  if (pubkey !== null && pubkey !== undefined) ctx.pubkey = pubkey;
  return ctx;
}

/** The bot whose skills and routines a call means when it names none. */
export const DEFAULT_BOT_SLUG = "ostra";

// Records as the directory answers them, read by schema where they enter (see platform/records):
// an entry whose identifying field (its id, a member's key, a connector's type, a skill's, routine's
// or template's name) is missing or of another type is dropped; other fields of another type take
// their default ("" for texts, the flag's default, absent where the record may lack the field);
// fields the page does not read are kept as they came.

const maybeNumber = v.fallback(v.optional(v.pipe(v.number(), v.finite())), undefined);
const maybeObject = <E extends v.ObjectEntries>(entries: E) => v.fallback(v.optional(v.looseObject(entries)), undefined);

export const memberSchema = v.looseObject({
  pubkey: idText,
  email: textOr(),
  displayName: textOr(),
  /** "admin", "builder", "sales" and "support" are the roles the page knows. */
  appRole: textOr(),
  /** "active" marks an active member. */
  appStatus: textOr(),
});
export type Member = v.InferOutput<typeof memberSchema>;

export const inviteSchema = v.looseObject({
  id: idText,
  email: textOr(),
  appRole: textOr(),
  code: textOr(),
  expiresAt: textOr(),
  /** Absent or null while the invite is pending. */
  redeemedAt: maybeNullableText,
});
export type Invite = v.InferOutput<typeof inviteSchema>;

export const directoryBotSchema = v.looseObject({ id: idText, slug: textOr(), displayName: textOr() });
export type DirectoryBot = v.InferOutput<typeof directoryBotSchema>;

/** "connected", "error", or anything else meaning off. */
export type ConnectorStatus = string;

export const connectorSchema = v.looseObject({ type: idText, status: textOr(), hint: maybeText, errorMessage: maybeText });
export type Connector = v.InferOutput<typeof connectorSchema>;

export const catalogConnectorSchema = v.looseObject({
  id: idText,
  label: textOr(),
  description: textOr(),
  status: textOr(),
  /** "user" for per-user connectors; anything else is a host connector. */
  scope: textOr(),
  connectable: flagOr(false),
  oauthConfigured: flagOr(false),
  configHint: maybeText,
});
export type CatalogConnector = v.InferOutput<typeof catalogConnectorSchema>;

/** Each part and number may be absent; one of another kind reads as absent. */
export const usageSummarySchema = v.looseObject({
  weekly: maybeObject({ percent: maybeNumber, resetInDays: maybeNumber }),
  onDemand: maybeObject({ spentUsd: maybeNumber, capUsd: maybeNumber, unlimited: v.fallback(v.optional(v.boolean()), undefined) }),
  policy: maybeObject({ unlimited: v.fallback(v.optional(v.boolean()), undefined) }),
  tokens: maybeObject({ inputTokens: maybeNumber, outputTokens: maybeNumber }),
  rates: maybeObject({ inputUsdPer1M: maybeNumber, outputUsdPer1M: maybeNumber }),
  session: maybeObject({ durationMs: maybeNumber }),
});
export type UsageSummary = v.InferOutput<typeof usageSummarySchema>;

/** One flag per data class. */
export type BrainGrants = Record<string, boolean>;

// Grants: the flags of an object (other values left out); {} when it is none.
const grantsSchema = v.fallback(
  v.pipe(
    v.record(v.string(), v.unknown()),
    v.transform((grants) => Object.fromEntries(Object.entries(grants).filter((entry): entry is [string, boolean] => typeof entry[1] === "boolean"))),
  ),
  () => ({}),
);

export const brainAccessStateSchema = v.looseObject({
  roles: v.fallback(v.record(v.string(), grantsSchema), () => ({})),
  classes: textList,
  canEdit: flagOr(false),
});
export type BrainAccessState = v.InferOutput<typeof brainAccessStateSchema>;

export const botBrainGrantsSchema = v.looseObject({ botId: textOr(), grants: grantsSchema, classes: textList, canEdit: flagOr(false) });
export type BotBrainGrants = v.InferOutput<typeof botBrainGrantsSchema>;

export type RoutineRunStatus = "success" | "error" | "running";

export const routineSchema = v.looseObject({
  id: idText,
  name: v.string(),
  /** Five-field cron text. */
  cronExpr: textOr(),
  prompt: textOr(),
  /** IANA zone name. */
  timezone: textOr(),
  enabled: flagOr(true),
  lastRunAt: maybeNullableText,
  /** "success", "error", "running", or another text the page shows as a plain run. */
  lastStatus: maybeNullableText,
  lastError: maybeText,
});
export type Routine = v.InferOutput<typeof routineSchema>;

export const skillSchema = v.looseObject({
  id: idText,
  name: v.string(),
  content: textOr(),
  connectorTypes: textList,
  enabled: flagOr(true),
});
export type Skill = v.InferOutput<typeof skillSchema>;

export const teamTemplateSchema = v.looseObject({
  id: idText,
  name: v.string(),
  /** Read by the template rules, which take what they can of it. */
  slots: v.optional(v.unknown()),
  createdAt: textOr(),
  updatedAt: textOr(),
});
export type TeamTemplate = v.InferOutput<typeof teamTemplateSchema>;

export const incomingCallSchema = v.looseObject({ id: idText, userPubkey: textOr(), from: textOr(), status: textOr() });
export type IncomingCall = v.InferOutput<typeof incomingCallSchema>;

/** A parsed answer: a JSON object (an empty one for a body that is not one). */
export type DirectoryBody = Record<string, unknown>;

// ---- the request --------------------------------------------------------------------------------

export const DIRECTORY_TIMEOUT_MS = 15_000;
export const DIRECTORY_TIMEOUT_MESSAGE = "Directory request timed out";
export const INVALID_DIRECTORY_ID_MESSAGE = "Invalid directory id";
/** The event kind of a signed HTTP authorisation (NIP-98). */
export const HTTP_AUTH_KIND = 27235;

/**
 * A failed directory call: `status` when the directory answered, `code` when it named one, and
 * `body`, the answer's parsed body, for callers whose rules read more of it than the message.
 */
export class DirectoryError extends Error {
  // Declared only: a failure without a status, code or answer has no such property at all.
  declare readonly status?: number;
  declare readonly code?: string;
  declare readonly body?: DirectoryBody;

  constructor(message: string, { status, code, body }: { status?: number; code?: string; body?: DirectoryBody } = {}) {
    super(message);
    this.name = "DirectoryError";
    if (status !== undefined) Object.defineProperty(this, "status", { value: status, enumerable: true });
    if (code !== undefined) Object.defineProperty(this, "code", { value: code, enumerable: true });
    if (body !== undefined) Object.defineProperty(this, "body", { value: body });
  }
}

/** The directory URL without one trailing "/". */
export function directoryBase(ctx: DirectoryContext): string {
  return ctx.directoryHttpUrl.endsWith("/") ? ctx.directoryHttpUrl.slice(0, -1) : ctx.directoryHttpUrl;
}

const hasKey = (ctx: DirectoryContext): ctx is DirectoryContext & { pubkey: string } =>
  typeof ctx.pubkey === "string" && ctx.pubkey.trim() !== "";

/** The headers of every call; the key header only when the context has a key and `sendPubkey` holds. */
export function directoryHeaders(ctx: DirectoryContext, { sendPubkey = true }: { sendPubkey?: boolean } = {}): Record<string, string> {
  const headers: Record<string, string> = { "Content-Type": "application/json", "X-Community-Host": ctx.communityHost };
  if (sendPubkey && hasKey(ctx)) headers["X-Platform-Pubkey"] = ctx.pubkey;
  return headers;
}

/**
 * One identifier as a path segment, percent-encoded. An empty one, "." and ".." are refused: they
 * survive encoding, and URL parsing would resolve them as dot segments, so "/bots/x/skills/.."
 * would reach "/bots/x".
 */
export function directoryPathId(id: unknown): string {
  const text = id === undefined || id === null ? "" : String(id);
  if (text === "" || text === "." || text === "..") throw new DirectoryError(INVALID_DIRECTORY_ID_MESSAGE);
  return encodeURIComponent(text);
}

/** A path whose placed values are identifiers: directoryPath`/bots/${slug}/skills`. */
export function directoryPath(parts: TemplateStringsArray, ...ids: unknown[]): string {
  return parts.reduce((path, part, i) => path + part + (i < ids.length ? directoryPathId(ids[i]) : ""), "");
}

const nonEmptyText = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

/**
 * The parsed body of an answer (an empty object when it is not a JSON object); a status that is
 * not a success fails with the body's `message`, else its `error`, else a text with the status.
 */
export async function readDirectoryResponse(response: Response): Promise<DirectoryBody> {
  const parsed = parseJson(await response.text());
  const body = isRecord(parsed) ? parsed : {};
  if (!response.ok) {
    const message = nonEmptyText(body.message) ?? nonEmptyText(body.error) ?? `Directory request failed (${response.status})`;
    const code = typeof body.error === "string" ? body.error : undefined;
    throw new DirectoryError(message, { status: response.status, code, body });
  }
  return body;
}

export interface DirectoryRequestOptions {
  /** Default "GET". */
  method?: string;
  /** A JSON object; members whose value is undefined are left out. */
  body?: object;
  /** Overrides the context's time limit. */
  timeoutMs?: number;
  /** Added to (and overriding) the directory headers. */
  headers?: Record<string, string>;
  /** Whether "X-Platform-Pubkey" goes when the context has a key; default true. */
  sendPubkey?: boolean;
}

/**
 * The "Authorization" value that proves the key header: a kind 27235 event signed by the identity,
 * naming the URL, the method and the SHA-256 of the body. A signing failure fails with its text.
 */
async function signedAuthorization(url: string, method: string, body: string | undefined): Promise<string> {
  const tags = [["u", url], ["method", method]];
  if (body !== undefined) tags.push(["payload", bytesToHex(sha256(new TextEncoder().encode(body)))]);
  let event;
  try {
    event = await signEvent({ kind: HTTP_AUTH_KIND, content: "", tags });
  } catch (reason) {
    const text = typeof reason === "string" ? reason : reason instanceof Error ? reason.message : String(reason);
    throw new Error(text, { cause: reason });
  }
  return `Nostr ${bytesToBase64(new TextEncoder().encode(JSON.stringify(event)))}`;
}

/**
 * One call of the directory service: `path` (already encoded; see directoryPath) under the base,
 * the directory headers, a JSON body, within the time limit. On the desktop transport a call that
 * names the member also proves it with a signed authorisation; a plain browser sends none (a
 * directory on another origin would have to admit the header in its preflight).
 */
export async function directoryRequest(ctx: DirectoryContext, path: string, options: DirectoryRequestOptions = {}): Promise<DirectoryBody> {
  const method = (options.method ?? "GET").toUpperCase();
  const url = `${directoryBase(ctx)}${path}`;
  const headers = { ...directoryHeaders(ctx, { sendPubkey: options.sendPubkey ?? true }), ...options.headers };
  const body = options.body === undefined ? undefined : JSON.stringify(options.body);
  const timedOut = new DirectoryError(DIRECTORY_TIMEOUT_MESSAGE);
  const limit = new AbortController();
  const timer = setTimeout(() => limit.abort(timedOut), options.timeoutMs ?? ctx.timeoutMs ?? DIRECTORY_TIMEOUT_MS);
  try {
    if ("X-Platform-Pubkey" in headers && usesNativeTransport(url)) {
      headers.Authorization = await untilAborted(signedAuthorization(url, method, body), limit.signal);
    }
    const response = await hostFetch(url, { method, headers, body, signal: limit.signal });
    return await untilAborted(readDirectoryResponse(response), limit.signal);
  } catch (error) {
    if (limit.signal.aborted) throw timedOut;
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

// ---- operations ---------------------------------------------------------------------------------

/**
 * The record under a key of an answer: null when the answer holds none; one that is there but does
 * not pass its schema is dropped (reported) and reads as none too.
 */
const recordOf = <S extends v.GenericSchema>(schema: S, value: unknown, source: string): v.InferOutput<S> | null =>
  value === undefined || value === null ? null : readRecord(schema, value, source);
// A success without its list (or not JSON) reads as an empty list; its entries are read one by one.
const listOf = readList;
const botOf = (bot: string | null | undefined) => bot ?? DEFAULT_BOT_SLUG;

function pick<T extends object, K extends keyof T>(fields: T, keys: readonly K[]): Partial<Pick<T, K>> {
  const out: Partial<Pick<T, K>> = {};
  for (const key of keys) if (fields[key] !== undefined) out[key] = fields[key];
  return out;
}

/** The member's own record; null without a key, for a key the directory does not know (404), or without a record. */
export async function fetchMyMembership(ctx: DirectoryContext): Promise<Member | null> {
  if (!hasKey(ctx)) return null;
  try {
    return recordOf(memberSchema, (await directoryRequest(ctx, "/members/me")).member, "directory member");
  } catch (error) {
    if (error instanceof DirectoryError && error.status === 404) return null;
    throw error;
  }
}

export async function fetchRoster(ctx: DirectoryContext): Promise<Member[]> {
  return listOf(memberSchema, (await directoryRequest(ctx, "/members/roster")).members, "directory roster");
}

export async function removeMember(ctx: DirectoryContext, pubkey: string): Promise<Member | null> {
  return recordOf(memberSchema, (await directoryRequest(ctx, directoryPath`/members/${pubkey}`, { method: "DELETE" })).member, "directory member");
}

export interface AdminProfile {
  displayName?: string;
  email?: string;
}

export async function claimAdmin(ctx: DirectoryContext, profile?: AdminProfile): Promise<Member | null> {
  const body = await directoryRequest(ctx, "/members/claim-admin", { method: "POST", body: profile ?? {} });
  return recordOf(memberSchema, body.member, "directory member");
}

export async function fetchInvites(ctx: DirectoryContext): Promise<Invite[]> {
  return listOf(inviteSchema, (await directoryRequest(ctx, "/invites")).invites, "directory invites");
}

export const INVITE_WITHOUT_CODE_MESSAGE = "The directory answered without an invite code.";

const createdInviteSchema = v.looseObject({
  code: idText,
  email: maybeText,
  /** False when the directory made the invite but could not send its e-mail. */
  sent: v.fallback(v.optional(v.boolean()), undefined),
});
export type CreateInviteResult = v.InferOutput<typeof createdInviteSchema>;

/** Makes an invite; an answer without a text code fails, since nothing could be passed on. */
export async function createInvite(ctx: DirectoryContext, { email, appRole }: { email: string; appRole: string }): Promise<CreateInviteResult> {
  const body = await directoryRequest(ctx, "/invites", { method: "POST", body: { email: email.trim(), appRole } });
  const invite = readRecord(createdInviteSchema, body, "directory created invite");
  if (invite === null) throw new DirectoryError(INVITE_WITHOUT_CODE_MESSAGE);
  return invite;
}

export interface RedeemInviteInput {
  code: string;
  pubkey: string;
  displayName?: string;
}

/** Redeems a code for `pubkey`, which travels in the body: the key header is not sent. */
export async function redeemInvite(ctx: DirectoryContext, { code, pubkey, displayName }: RedeemInviteInput): Promise<DirectoryBody> {
  const name = displayName?.trim();
  return directoryRequest(ctx, "/invites/redeem", {
    method: "POST",
    sendPubkey: false,
    body: { code: code.trim(), pubkey, displayName: name || undefined },
  });
}

export async function revokeInvite(ctx: DirectoryContext, id: string): Promise<void> {
  await directoryRequest(ctx, "/invites/revoke", { method: "POST", body: { id } });
}

export interface UsageQuery {
  sessionStartedAt?: number;
  sessionDrainedPercent?: number;
}

export async function fetchUsageSummary(ctx: DirectoryContext, query: UsageQuery = {}): Promise<UsageSummary> {
  const params = new URLSearchParams();
  for (const key of ["sessionStartedAt", "sessionDrainedPercent"] as const) {
    const value = query[key];
    if (typeof value === "number" && Number.isFinite(value)) params.append(key, String(value));
  }
  const search = params.toString();
  return v.parse(usageSummarySchema, await directoryRequest(ctx, search ? `/usage/summary?${search}` : "/usage/summary"));
}

export async function fetchConnectorCatalog(ctx: DirectoryContext): Promise<CatalogConnector[]> {
  return listOf(catalogConnectorSchema, (await directoryRequest(ctx, "/connectors/catalog")).connectors, "directory connector catalog");
}

export async function fetchConnectors(ctx: DirectoryContext): Promise<Connector[]> {
  return listOf(connectorSchema, (await directoryRequest(ctx, "/connectors")).connectors, "directory connectors");
}

export interface ConnectConnectorInput {
  id: string;
  defaultOwner?: string;
  defaultRepo?: string;
}

/** Starts connecting; `authorizeUrl` of the answer is the page of the OAuth consent. */
export async function connectConnector(
  ctx: DirectoryContext,
  { id, defaultOwner, defaultRepo }: ConnectConnectorInput,
): Promise<DirectoryBody & { authorizeUrl?: string }> {
  return directoryRequest(ctx, directoryPath`/connectors/${id}/connect`, { method: "POST", body: { defaultOwner, defaultRepo } });
}

export async function connectConnectorWithCredentials(
  ctx: DirectoryContext,
  id: string,
  credentials: Record<string, unknown>,
): Promise<{ connected: true }> {
  await directoryRequest(ctx, directoryPath`/connectors/${id}/connect`, { method: "POST", body: credentials });
  return { connected: true };
}

export interface ConnectGitHubInput {
  token: string;
  defaultOwner?: string;
  defaultRepo?: string;
}

export async function connectGitHub(
  ctx: DirectoryContext,
  { token, defaultOwner, defaultRepo }: ConnectGitHubInput,
): Promise<DirectoryBody & { verified?: boolean; verifyError?: string }> {
  return directoryRequest(ctx, "/connectors/github", { method: "POST", body: { token, defaultOwner, defaultRepo } });
}

export async function disconnectConnector(ctx: DirectoryContext, id: string): Promise<void> {
  await directoryRequest(ctx, directoryPath`/connectors/${id}`, { method: "DELETE" });
}

export async function fetchBotSkills(ctx: DirectoryContext, bot?: string | null): Promise<Skill[]> {
  return listOf(skillSchema, (await directoryRequest(ctx, directoryPath`/bots/${botOf(bot)}/skills`)).skills, "directory skills");
}

const SKILL_FIELDS = ["name", "content", "connectorTypes", "enabled"] as const;

export interface CreateSkillInput {
  botSlug?: string;
  name: string;
  content: string;
  connectorTypes: string[];
  /** Left out, the directory's default (enabled). */
  enabled?: boolean;
}

export async function createBotSkill(ctx: DirectoryContext, fields: CreateSkillInput): Promise<Skill | null> {
  const path = directoryPath`/bots/${botOf(fields.botSlug)}/skills`;
  return recordOf(skillSchema, (await directoryRequest(ctx, path, { method: "POST", body: pick(fields, SKILL_FIELDS) })).skill, "directory skill");
}

export type UpdateSkillInput = Partial<Omit<CreateSkillInput, "botSlug">> & { botSlug?: string; skillId: string };

export async function updateBotSkill(ctx: DirectoryContext, fields: UpdateSkillInput): Promise<Skill | null> {
  const path = directoryPath`/bots/${botOf(fields.botSlug)}/skills/${fields.skillId}`;
  return recordOf(skillSchema, (await directoryRequest(ctx, path, { method: "PATCH", body: pick(fields, SKILL_FIELDS) })).skill, "directory skill");
}

export async function deleteBotSkill(ctx: DirectoryContext, skillId: string, bot?: string | null): Promise<void> {
  await directoryRequest(ctx, directoryPath`/bots/${botOf(bot)}/skills/${skillId}`, { method: "DELETE" });
}

export async function fetchRoutines(ctx: DirectoryContext, bot?: string | null): Promise<Routine[]> {
  return listOf(routineSchema, (await directoryRequest(ctx, directoryPath`/bots/${botOf(bot)}/routines`)).routines, "directory routines");
}

const ROUTINE_FIELDS = ["name", "cronExpr", "prompt", "timezone", "enabled"] as const;

export interface CreateRoutineInput {
  botSlug?: string;
  name: string;
  cronExpr: string;
  prompt: string;
  timezone: string;
  /** Left out, the directory's default (enabled). */
  enabled?: boolean;
}

export async function createRoutine(ctx: DirectoryContext, fields: CreateRoutineInput): Promise<Routine | null> {
  const path = directoryPath`/bots/${botOf(fields.botSlug)}/routines`;
  return recordOf(routineSchema, (await directoryRequest(ctx, path, { method: "POST", body: pick(fields, ROUTINE_FIELDS) })).routine, "directory routine");
}

export type UpdateRoutineInput = Partial<Omit<CreateRoutineInput, "botSlug">> & { botSlug?: string; routineId: string };

export async function updateRoutine(ctx: DirectoryContext, fields: UpdateRoutineInput): Promise<Routine | null> {
  const path = directoryPath`/bots/${botOf(fields.botSlug)}/routines/${fields.routineId}`;
  return recordOf(routineSchema, (await directoryRequest(ctx, path, { method: "PATCH", body: pick(fields, ROUTINE_FIELDS) })).routine, "directory routine");
}

export async function runRoutine(ctx: DirectoryContext, routineId: string, bot?: string | null): Promise<DirectoryBody> {
  return directoryRequest(ctx, directoryPath`/bots/${botOf(bot)}/routines/${routineId}/run`, { method: "POST" });
}

export async function deleteRoutine(ctx: DirectoryContext, routineId: string, bot?: string | null): Promise<void> {
  await directoryRequest(ctx, directoryPath`/bots/${botOf(bot)}/routines/${routineId}`, { method: "DELETE" });
}

export interface RingCentralIncoming {
  phoneSystem: unknown;
  calls: IncomingCall[];
}

export async function fetchRingCentralIncoming(ctx: DirectoryContext): Promise<DirectoryBody & RingCentralIncoming> {
  const body = await directoryRequest(ctx, "/plugins/ringcentral/incoming");
  return { ...body, phoneSystem: body.phoneSystem, calls: listOf(incomingCallSchema, body.calls, "directory incoming calls") };
}

export async function fetchBrainAccessMatrix(ctx: DirectoryContext): Promise<BrainAccessState> {
  return v.parse(brainAccessStateSchema, await directoryRequest(ctx, "/brain/access-matrix"));
}

export async function saveBrainAccessMatrix(ctx: DirectoryContext, roles: Record<string, BrainGrants>): Promise<BrainAccessState> {
  return v.parse(brainAccessStateSchema, await directoryRequest(ctx, "/brain/access-matrix", { method: "PUT", body: { roles } }));
}

export async function fetchBotBrainAccess(ctx: DirectoryContext, botId: string): Promise<BotBrainGrants> {
  return v.parse(botBrainGrantsSchema, await directoryRequest(ctx, directoryPath`/brain/access-matrix/bots/${botId}`));
}

export async function saveBotBrainAccess(ctx: DirectoryContext, botId: string, grants: BrainGrants): Promise<BotBrainGrants> {
  const path = directoryPath`/brain/access-matrix/bots/${botId}`;
  return v.parse(botBrainGrantsSchema, await directoryRequest(ctx, path, { method: "PUT", body: { grants } }));
}

export async function fetchTeamTemplates(ctx: DirectoryContext): Promise<TeamTemplate[]> {
  return listOf(teamTemplateSchema, (await directoryRequest(ctx, "/agent-team-templates")).templates, "directory team templates");
}

export async function createTeamTemplate(ctx: DirectoryContext, { name, slots }: { name: string; slots: unknown }): Promise<TeamTemplate | null> {
  const body = await directoryRequest(ctx, "/agent-team-templates", { method: "POST", body: { name, slots } });
  return recordOf(teamTemplateSchema, body.template, "directory team template");
}

export const BADGE_HOST_REQUIRED_MESSAGE = "X-Community-Host required";
export const BADGE_COUNT_MESSAGE = "count must be a non-negative integer";

/** Reports the member's unread total for push badges; the community, the key and the count are checked first. */
export async function postUnreadBadge(ctx: DirectoryContext, count: number): Promise<unknown> {
  if (String(ctx.communityHost ?? "").trim() === "" || !hasKey(ctx)) throw new Error(BADGE_HOST_REQUIRED_MESSAGE);
  if (!Number.isInteger(count) || count < 0) throw new Error(BADGE_COUNT_MESSAGE);
  return (await directoryRequest(ctx, "/apns/unread-badge", { method: "POST", body: { count } })).unread_badge;
}

export async function fetchDirectoryBots(ctx: DirectoryContext): Promise<DirectoryBot[]> {
  return listOf(directoryBotSchema, (await directoryRequest(ctx, "/bots")).bots, "directory bots");
}

export async function putBotDisplayName(ctx: DirectoryContext, botId: string, displayName: string): Promise<DirectoryBody> {
  return directoryRequest(ctx, directoryPath`/bots/${botId}/display-name`, { method: "PUT", body: { displayName } });
}

/** The join link members share: https://<host>/join?code=…&host=…, the host trimmed and lower-cased. */
export function inviteJoinUrl(communityHost: string, code: string): string {
  const host = communityHost.trim().toLowerCase();
  return `https://${host}/join?${new URLSearchParams({ code, host }).toString()}`;
}

// ---- texts of failures --------------------------------------------------------------------------

export const NETWORK_ERROR_MESSAGE = "Could not reach the community Host. Check your connection and retry.";

const fieldOf = (error: unknown, key: "name" | "message" | "code"): unknown =>
  typeof error === "object" && error !== null ? (error as Record<string, unknown>)[key] : undefined;
const messageOf = (error: unknown): string => {
  const message = fieldOf(error, "message");
  return typeof message === "string" ? message : "";
};

/** The browser's ways of saying that no answer came. */
export function isNetworkError(error: unknown): boolean {
  if (typeof error !== "object" || error === null) return false;
  if (fieldOf(error, "name") === "TypeError") return true;
  const message = messageOf(error).toLowerCase();
  return ["failed to fetch", "networkerror", "network request failed", "load failed"].some((m) => message.includes(m));
}

const CODE_FORM = /^[a-z][a-z0-9_]*$/;

/** The error's `code`, else its message when the whole message has the form of a code. */
export function directoryErrorCode(error: unknown): string | undefined {
  const code = fieldOf(error, "code");
  if (typeof code === "string") return code;
  const message = messageOf(error);
  return CODE_FORM.test(message) ? message : undefined;
}

export type RoutineAction = "list" | "save" | "delete" | "run";

const ROUTINE_FALLBACK: Record<RoutineAction, string> = {
  list: "Could not load Host routines from the Host.",
  save: "Could not save routine on the Host.",
  delete: "Could not remove routine from the Host.",
  run: "Could not run routine on the Host.",
};

/** The text of a failed routine call. */
export function directoryErrorMessage(error: unknown, action: RoutineAction = "list"): string {
  if (isNetworkError(error)) return NETWORK_ERROR_MESSAGE;
  const code = fieldOf(error, "code");
  const message = messageOf(error);
  switch (code) {
    case "not_a_member":
      return "You are not an active member of this community.";
    case "admin_required":
      return "Only community admins can add or edit Host routines.";
    case "forbidden":
      return "Your role cannot manage Host routines.";
    case "unauthorized":
      return "Sign in on this device before viewing routines.";
    case "invalid_cron":
      return "Enter a valid five-field cron expression.";
    case "not_found":
      return action === "delete" ? "Routine was not found — it may have been removed already." : "Routine was not found on the Host.";
    case "bad_request":
      return message || "Invalid routine request.";
    default:
      return message || (Object.hasOwn(ROUTINE_FALLBACK, action) ? ROUTINE_FALLBACK[action] : ROUTINE_FALLBACK.list);
  }
}

// A message that is only a code is not shown to people.
const readableMessage = (error: unknown): string => {
  const message = messageOf(error);
  return message !== "" && !CODE_FORM.test(message) ? message : "";
};

/** The text of a failed invitation. */
export function membershipErrorMessage(error: unknown): string {
  if (isNetworkError(error)) return NETWORK_ERROR_MESSAGE;
  switch (directoryErrorCode(error)) {
    case "admin_required":
    case "forbidden":
      return "Only admins can invite users";
    case "unauthorized":
      return "Sign in on this device before inviting users.";
    case "not_a_member":
      return "You are not an active member of this community.";
    case "email_already_member":
      return "This email is already an active teammate.";
    case "invite_already_pending":
      return "A pending invite already exists for this email.";
    case "invalid_email":
      return "Enter a valid email address.";
    case "invalid_role":
      return "Choose a valid role for the invite.";
    case "invite_email_failed":
    case "sendgrid_unconfigured":
      return readableMessage(error) || "Could not send the invite email.";
    default:
      return readableMessage(error) || "Failed to send invite";
  }
}

// ---- texts of routine rows ----------------------------------------------------------------------

/** The text when it has at most `n` characters, else its first n−1 (trailing blanks dropped) and "…". */
export function truncateText(text: string, n: number): string {
  const chars = Array.from(text);
  if (chars.length <= n) return text;
  return `${chars.slice(0, Math.max(0, n - 1)).join("").trimEnd()}…`;
}

const RUN_TIME_FORMAT: Intl.DateTimeFormatOptions = { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" };

/** A date-time text in the local format ("Mar 5, 2:07 PM"); a text that is no date comes back as it is. */
export function formatRunTime(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleString(undefined, RUN_TIME_FORMAT);
}

/** The cron expression of a routine that only runs when asked (February 31st never comes). */
export const MANUAL_CRON = "0 0 31 2 *";

const LAST_RUN_LABEL: Record<string, string> = { success: "Last run OK", error: "Last run failed", running: "Running" };
const labelFor = (table: Record<string, string>, status: unknown, otherwise: string) =>
  typeof status === "string" && Object.hasOwn(table, status) ? (table[status] as string) : otherwise;

export function routineScheduleSummary(routine: Routine): string {
  const parts = [routine.cronExpr === MANUAL_CRON ? "Manual · Run now" : `Cron ${routine.cronExpr} · ${routine.timezone}`];
  if (routine.lastRunAt) {
    parts.push(`${labelFor(LAST_RUN_LABEL, routine.lastStatus, "Last run")} · ${formatRunTime(routine.lastRunAt)}`);
  }
  if (routine.lastStatus === "error" && routine.lastError) parts.push(truncateText(routine.lastError, 80));
  if (!routine.enabled) parts.push("Paused");
  return parts.join(" · ");
}

const RUN_LABEL: Record<string, string> = { success: "Triggered (ok)", error: "Triggered (failed)", running: "Triggered (running)" };

export function routineRunSummary(routine: Routine): { at: string; label: string }[] {
  if (!routine.lastRunAt) return [];
  const label = labelFor(RUN_LABEL, routine.lastStatus, "Triggered");
  return [{ at: routine.lastRunAt, label: `${label} · ${formatRunTime(routine.lastRunAt)}` }];
}
