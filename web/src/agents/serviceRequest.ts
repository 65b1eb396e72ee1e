// What the agent clients share about a request: the JSON body, the time limit as an abort signal,
// and failure texts that carry the service's own words when it gave any.
import { hostFetch } from "../platform/hostFetch";
import { isRecord, parseJson } from "../platform/jsonValue";
import { withTimeLimit } from "../platform/timeLimit";

export interface ServiceAnswer {
  status: number;
  ok: boolean;
  /** The body read as JSON; undefined when it is empty or does not parse. */
  body: unknown;
}

export interface ServiceRequest {
  method?: string;
  headers?: Record<string, string>;
  /** Sent as JSON. */
  json?: unknown;
  timeoutMs: number;
}

/** Sends the request and reads its answer, both within the time limit. */
export function serviceRequest(url: string, { method = "GET", headers = {}, json, timeoutMs }: ServiceRequest): Promise<ServiceAnswer> {
  return withTimeLimit(timeoutMs, async (signal) => {
    const init: RequestInit = { method, signal, headers: json === undefined ? headers : { "Content-Type": "application/json", ...headers } };
    if (json !== undefined) init.body = JSON.stringify(json);
    const response = await hostFetch(url, init);
    const text = await response.text();
    return { status: response.status, ok: response.ok, body: parseJson(text) };
  });
}

/** The service's `error` text when the answer has one, else the fixed text. */
export function answerError(body: unknown, fallback: string): Error {
  const own = isRecord(body) && typeof body.error === "string" && body.error.trim() !== "" ? body.error : undefined;
  return new Error(own ?? fallback);
}

export const errorMessage = (reason: unknown, fallback: string): string =>
  reason instanceof Error && reason.message !== "" ? reason.message : typeof reason === "string" && reason !== "" ? reason : fallback;
