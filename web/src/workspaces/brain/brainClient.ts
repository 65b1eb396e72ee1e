// The community brain over HTTP: its health (which memory mode answers come from) and the query.
// Both go through hostFetch, so the desktop build sends them as native requests.
import { useQuery } from "@tanstack/react-query";
import * as v from "valibot";
import { hostFetch } from "../../platform/hostFetch";
import { isRecord, parseJson } from "../../platform/jsonValue";
import { maybeText, readList, readRecord } from "../../platform/records";
import { withTimeLimit } from "../../platform/timeLimit";
import { appQueryClient } from "../../shell/queryClient";
import type { BrainCitation } from "./transcript";

export const BRAIN_HEALTH_TIMEOUT_MS = 2_500;
export const BRAIN_HEALTH_STALE_MS = 15_000;
/** An answer may take the brain a while to compose; past this the member gets the question back. */
export const BRAIN_QUERY_TIMEOUT_MS = 90_000;

export type BrainMode = "live" | "fail-open" | "off";

const MODE_DESCRIPTIONS: Readonly<Record<BrainMode, string>> = Object.freeze({
  live: "Community memory — this Host's threads plus shared Tessary. AI Chat turns persist; Ostra recalls the same bank.",
  "fail-open":
    "Community memory is enabled but Tessary is down — answers use this Host's threads (fail-open). Standing facts will not persist this session.",
  off: "Community memory — Host threads and Tessary when the brain service is reachable.",
});

/** The health answer; only its `memory` is read. */
export interface BrainHealth {
  memory?: { enabled?: unknown; ok?: unknown };
  [key: string]: unknown;
}

export interface BrainQueryAnswer {
  answer: string;
  citations?: BrainCitation[];
  mode?: string;
  memory?: { denied?: boolean; [key: string]: unknown };
  crm?: { status?: string; contactId?: string; [key: string]: unknown };
  [key: string]: unknown;
}

const citationSchema: v.GenericSchema<unknown, BrainCitation> = v.object({
  source: v.string(),
  title: v.string(),
  snippet: v.string(),
  score: v.pipe(v.number(), v.finite()),
});

const maybeFlag = v.fallback(v.optional(v.boolean()), undefined);
const maybeRecord = <E extends v.ObjectEntries>(entries: E) => v.fallback(v.optional(v.looseObject(entries)), undefined);

// An answer is its text; citations that are not whole are left out (reported), and the other
// parts read as absent when they have another shape.
const queryAnswerSchema = v.looseObject({
  answer: v.string(),
  citations: v.optional(
    v.pipe(
      v.unknown(),
      v.transform((value) => readList(citationSchema, value, "brain citations")),
    ),
  ),
  mode: maybeText,
  memory: maybeRecord({ denied: maybeFlag }),
  crm: maybeRecord({ status: maybeText, contactId: maybeText }),
});

const healthSchema = v.fallback(v.looseObject({ memory: v.fallback(v.optional(v.looseObject({ enabled: v.optional(v.unknown()), ok: v.optional(v.unknown()) })), undefined) }), () => ({}));

export interface BrainQueryOptions {
  communityHost?: string | null;
  contactId?: string | null;
}

const baseOf = (url: string) => (url.endsWith("/") ? url.slice(0, -1) : url);

/** The memory mode of a health answer's `memory`: live, fail-open (enabled but down) or off. */
export function brainMode(memory: unknown): BrainMode {
  if (!isRecord(memory) || memory.enabled !== true) return "off";
  return memory.ok === true ? "live" : "fail-open";
}

export function brainModeDescription(mode: BrainMode): string {
  return MODE_DESCRIPTIONS[mode];
}

/** The brain's health answer; the empty object for any failure, so it never fails. */
export async function fetchBrainHealth(brainHttpUrl: string): Promise<BrainHealth> {
  try {
    const response = await withTimeLimit(BRAIN_HEALTH_TIMEOUT_MS, (signal) => hostFetch(`${baseOf(brainHttpUrl)}/health`, { method: "GET", signal }));
    if (!response.ok) return {};
    const body: unknown = await response.json();
    return v.parse(healthSchema, body);
  } catch {
    return {};
  }
}

export const brainHealthKey = (brainHttpUrl: string) => ["brain-health", brainHttpUrl] as const;

export function useBrainHealth(brainHttpUrl: string) {
  return useQuery(
    { queryKey: brainHealthKey(brainHttpUrl), queryFn: () => fetchBrainHealth(brainHttpUrl), staleTime: BRAIN_HEALTH_STALE_MS },
    appQueryClient,
  );
}

function failureText(status: number, bodyText: string): string {
  const body = parseJson(bodyText);
  if (isRecord(body) && typeof body.message === "string" && body.message.trim() !== "") return body.message;
  return status === 503 ? "Brain unavailable (fail closed)" : `Brain query failed (${status})`;
}

/**
 * Asks the brain a question for the community: the role (default "builder") and the member's key
 * go as headers and in the body; a contact, when given, as `contactId` and `crmContext`. Fails
 * with the text the member should see.
 */
export async function queryBrain(
  brainHttpUrl: string,
  question: string,
  role: string | null | undefined,
  pubkey: string | null | undefined,
  options: BrainQueryOptions = {},
): Promise<BrainQueryAnswer> {
  const communityHost = (options.communityHost ?? "").trim().toLowerCase();
  if (communityHost === "") throw new Error("X-Community-Host required");
  const asRole = role?.trim() ? role : "builder";
  const key = (pubkey ?? "").trim();
  const contactId = (options.contactId ?? "").trim();
  const headers: Record<string, string> = { "Content-Type": "application/json", "X-Platform-Role": asRole };
  if (key !== "") headers["X-Platform-Pubkey"] = key.toLowerCase();
  headers["X-Community-Host"] = communityHost;
  const body = {
    query: question,
    role: asRole,
    ...(key !== "" && { pubkey: key }),
    communityHost,
    source: "ai-chat",
    ...(contactId !== "" && { contactId, crmContext: { contactId } }),
  };
  return withTimeLimit(
    BRAIN_QUERY_TIMEOUT_MS,
    async (signal) => {
      const response = await hostFetch(`${baseOf(brainHttpUrl)}/query`, { method: "POST", headers, body: JSON.stringify(body), signal });
      const text = await response.text();
      if (!response.ok) throw new Error(failureText(response.status, text));
      const answer = readRecord(queryAnswerSchema, parseJson(text), "brain answer");
      if (answer === null) throw new Error("Brain answer could not be read");
      return answer;
    },
    () => new Error("Brain query timed out"),
  );
}
