import { invoke } from "./bridge";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { rewriteDevComputerUrl, usesNativeTransport } from "./transport";

/** The request as `host_http_request` takes it. */
export interface HostHttpRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body?: string;
  bodyBase64?: string;
  binaryResponse: boolean;
}

/** The reply of `host_http_request`. */
export interface HostHttpResponse {
  status: number;
  body: string;
  bodyBase64?: string;
  contentType?: string;
}

export interface HostFetchOptions {
  /** Ask for the body as bytes; only `true` counts. */
  binaryResponse?: boolean;
}

type EncodedBody = Pick<HostHttpRequest, "body" | "bodyBase64">;

const FORM_CONTENT_TYPE = "application/x-www-form-urlencoded;charset=UTF-8";

const tagOf = (value: unknown) => Object.prototype.toString.call(value);

/** Headers of a fetch `init` as one plain map, the way the native request takes them. */
export function flattenHeaders(headers: HeadersInit | undefined): Record<string, string> {
  const flat: Record<string, string> = {};
  if (!headers) return flat;
  if (headers instanceof Headers || tagOf(headers) === "[object Headers]") {
    (headers as Headers).forEach((value, name) => {
      flat[name.toLowerCase()] = value;
    });
  } else if (Array.isArray(headers)) {
    for (const [name, value] of headers) flat[name as string] = value as string;
  } else {
    Object.assign(flat, headers);
  }
  return flat;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  const wanted = name.toLowerCase();
  return Object.keys(headers).some((key) => key.toLowerCase() === wanted);
}

function bodyKind(body: unknown): string {
  if (typeof FormData !== "undefined" && body instanceof FormData) return "FormData";
  if (typeof ReadableStream !== "undefined" && body instanceof ReadableStream) return "ReadableStream";
  const tag = tagOf(body).slice(8, -1);
  return tag === "Object" ? typeof body : tag;
}

/**
 * The body of a native request: text as `body`; bytes (any buffer or view, only the viewed bytes)
 * and Blobs as `bodyBase64`. URL parameters go as their text form and, when the caller set no
 * content type, get the one the browser would give them. Form data and streams cannot be carried
 * by the native request, so they fail here rather than going out without their body.
 */
export async function encodeHostRequestBody(
  body: BodyInit | null | undefined,
  headers: Record<string, string>,
): Promise<EncodedBody> {
  if (body === null || body === undefined) return {};
  if (typeof body === "string") return { body };
  if (body instanceof URLSearchParams || tagOf(body) === "[object URLSearchParams]") {
    if (!hasHeader(headers, "content-type")) headers["Content-Type"] = FORM_CONTENT_TYPE;
    return { body: body.toString() };
  }
  if (ArrayBuffer.isView(body)) {
    return { bodyBase64: bytesToBase64(new Uint8Array(body.buffer, body.byteOffset, body.byteLength)) };
  }
  const tag = tagOf(body);
  if (body instanceof ArrayBuffer || tag === "[object ArrayBuffer]" || tag === "[object SharedArrayBuffer]") {
    return { bodyBase64: bytesToBase64(new Uint8Array(body as ArrayBuffer)) };
  }
  if (body instanceof Blob || tag === "[object Blob]" || tag === "[object File]") {
    return { bodyBase64: bytesToBase64(new Uint8Array(await (body as Blob).arrayBuffer())) };
  }
  throw new TypeError(
    `hostFetch: a ${bodyKind(body)} request body cannot be sent through the desktop program; send text, bytes or a Blob`,
  );
}

const NO_BODY_STATUSES = new Set([204, 205, 304]);

/** The Fetch response for a native reply: its status, one Content-Type header, its body. */
export function responseFromHost(reply: HostHttpResponse, binaryResponse: boolean): Response {
  const headers = { "Content-Type": reply.contentType || "application/json" };
  if (NO_BODY_STATUSES.has(reply.status)) return new Response(null, { status: reply.status, headers });
  const body = binaryResponse && reply.bodyBase64 ? base64ToBytes(reply.bodyBase64) : reply.body;
  return new Response(body, { status: reply.status, headers });
}

function asError(reason: unknown): unknown {
  return reason instanceof Error ? reason : new Error(String(reason));
}

/**
 * The work's result, or a rejection with the signal's reason when it fires first; the work itself
 * is not cancelled, its result is dropped.
 */
export function untilAborted<T>(work: Promise<T>, signal: AbortSignal | null | undefined): Promise<T> {
  if (!signal) return work;
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    if (signal.aborted) return onAbort();
    signal.addEventListener("abort", onAbort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener("abort", onAbort);
        resolve(value);
      },
      (reason) => {
        signal.removeEventListener("abort", onAbort);
        reject(reason);
      },
    );
  });
}

/**
 * fetch for page code: absolute http(s) URLs go through the desktop program's HTTP client in the
 * desktop build (its URL policy applies); everything else uses the browser's fetch.
 */
export async function hostFetch(url: string, init: RequestInit = {}, options: HostFetchOptions = {}): Promise<Response> {
  if (!usesNativeTransport(url)) return fetch(rewriteDevComputerUrl(url), init);
  const signal = init.signal;
  // A request whose caller has already given up is not sent at all.
  if (signal?.aborted) throw signal.reason;
  const binaryResponse = options.binaryResponse === true;
  const work = (async () => {
    const headers = flattenHeaders(init.headers);
    const encoded = await encodeHostRequestBody(init.body, headers);
    if (signal?.aborted) throw signal.reason;
    const request: HostHttpRequest = {
      method: init.method ? init.method.toUpperCase() : "GET",
      url,
      headers,
      ...encoded,
      binaryResponse,
    };
    let reply: HostHttpResponse;
    try {
      reply = await invoke<HostHttpResponse>("host_http_request", { request });
    } catch (reason) {
      throw asError(reason);
    }
    return responseFromHost(reply, binaryResponse);
  })();
  return untilAborted(work, signal);
}
