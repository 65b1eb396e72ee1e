import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { hostFetch } from "./hostFetch";
import { rewriteDevComputerUrl, usesNativeTransport } from "./transport";
import { base64ToBytes } from "./base64";
import { ISOLATED_COMPUTER_HOST } from "./buildConfig";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { setPageUrl } from "../../test/page-url";

const OK_REPLY = { status: 200, body: "{}", contentType: "application/json" };

function sentRequest(bridge: FakeBridge) {
  const calls = bridge.callsOf("host_http_request");
  expect(calls).toHaveLength(1);
  return calls[0]!.args.request as Record<string, unknown>;
}

describe("transport choice", () => {
  test.each([
    { url: "https://example.org/x", native: true },
    { url: "HTTPS://Example.org/X", native: true },
    { url: "http://127.0.0.1:8799/health", native: true },
    { url: "/api/health", native: false },
    { url: "//example.org/x", native: false },
    { url: "ws://example.org/", native: false },
    { url: "relative/path", native: false },
    { url: "httpx://example.org", native: false },
  ])("$url in the desktop build: native $native; always browser outside it", async ({ url, native }) => {
    expect(usesNativeTransport(url)).toBe(false);
    const bridge = installFakeBridge({ host_http_request: { ok: OK_REPLY } });
    expect(usesNativeTransport(url)).toBe(native);

    const browserFetch = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response("browser"));
    await hostFetch(url);
    if (native) {
      expect(browserFetch).not.toHaveBeenCalled();
      expect(sentRequest(bridge).url).toBe(url);
    } else {
      expect(bridge.callsOf("host_http_request")).toHaveLength(0);
      expect(browserFetch).toHaveBeenCalledWith(url, {});
    }
  });
});

describe("native request", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge({ host_http_request: { ok: OK_REPLY } });
  });

  const bytes20k = Uint8Array.from({ length: 20_000 }, (_, i) => (i * 7 + 3) % 256);
  const view = new Uint8Array([9, 9, 1, 2, 3, 9]).subarray(2, 5);

  test.each([
    { name: "no body", body: undefined, text: undefined, bytes: undefined },
    { name: "null", body: null, text: undefined, bytes: undefined },
    { name: "text", body: "héllo", text: "héllo", bytes: undefined },
    { name: "empty text", body: "", text: "", bytes: undefined },
    { name: "20 kB byte array", body: bytes20k, text: undefined, bytes: bytes20k },
    { name: "ArrayBuffer", body: new Uint8Array([0, 255, 128]).buffer, text: undefined, bytes: new Uint8Array([0, 255, 128]) },
    { name: "typed-array view (only the viewed bytes)", body: view, text: undefined, bytes: new Uint8Array([1, 2, 3]) },
    { name: "Int16Array", body: new Int16Array([1, -1]), text: undefined, bytes: new Uint8Array([1, 0, 255, 255]) },
    { name: "DataView", body: new DataView(new Uint8Array([5, 6, 7, 8]).buffer, 1, 2), text: undefined, bytes: new Uint8Array([6, 7]) },
    { name: "Blob", body: new Blob([new Uint8Array([1, 2]), "é"]), text: undefined, bytes: new Uint8Array([1, 2, 0xc3, 0xa9]) },
  ])("body: $name", async ({ body, text, bytes }) => {
    await hostFetch("https://example.org/upload", { method: "PUT", body: body as BodyInit | null | undefined });
    const request = sentRequest(bridge);
    expect(request.body).toBe(text);
    if (bytes) expect(base64ToBytes(request.bodyBase64 as string)).toEqual(bytes);
    else expect(request).not.toHaveProperty("bodyBase64");
    if (text === undefined) expect(request).not.toHaveProperty("body");
  });

  test.each([
    { name: "without a content type", headers: undefined, contentType: { "Content-Type": "application/x-www-form-urlencoded;charset=UTF-8" } },
    { name: "keeping the caller's content type", headers: { "content-type": "text/x-form" }, contentType: { "content-type": "text/x-form" } },
  ])("URL parameters go as text, $name", async ({ headers, contentType }) => {
    await hostFetch("https://example.org/form", { method: "POST", headers, body: new URLSearchParams({ q: "a b&c", n: "1" }) });
    const request = sentRequest(bridge);
    expect(request.body).toBe("q=a+b%26c&n=1");
    expect(request.headers).toEqual(contentType);
  });

  test.each([
    { name: "FormData", body: () => new FormData(), kind: "FormData" },
    { name: "a stream", body: () => new ReadableStream(), kind: "ReadableStream" },
    { name: "a plain object", body: () => ({ a: 1 }) as unknown as BodyInit, kind: "object" },
  ])("a body the desktop program cannot carry ($name) fails and sends nothing", async ({ body, kind }) => {
    await expect(hostFetch("https://example.org/x", { method: "POST", body: body() })).rejects.toThrow(
      `hostFetch: a ${kind} request body cannot be sent through the desktop program; send text, bytes or a Blob`,
    );
    expect(bridge.calls).toHaveLength(0);
  });

  test.each([
    { name: "Headers object (lower-case names)", headers: new Headers({ "X-One": "1", Accept: "text/plain" }), flat: { "x-one": "1", accept: "text/plain" } },
    { name: "pairs (a later pair wins)", headers: [["X-A", "1"], ["X-B", "2"], ["X-A", "3"]] as [string, string][], flat: { "X-A": "3", "X-B": "2" } },
    { name: "plain object as it is", headers: { "X-Mixed-Case": "v" }, flat: { "X-Mixed-Case": "v" } },
    { name: "none", headers: undefined, flat: {} },
  ])("headers: $name", async ({ headers, flat }) => {
    await hostFetch("https://example.org/", { headers });
    expect(sentRequest(bridge).headers).toEqual(flat);
  });

  test.each([
    { init: {}, options: {}, method: "GET", binaryResponse: false },
    { init: { method: "post" }, options: {}, method: "POST", binaryResponse: false },
    { init: { method: "Delete" }, options: { binaryResponse: true }, method: "DELETE", binaryResponse: true },
    { init: {}, options: { binaryResponse: "yes" as unknown as boolean }, method: "GET", binaryResponse: false },
  ])("method $init.method and binaryResponse $options.binaryResponse", async ({ init, options, method, binaryResponse }) => {
    await hostFetch("https://example.org/", init, options);
    expect(sentRequest(bridge)).toEqual({ method, url: "https://example.org/", headers: {}, binaryResponse });
  });
});

describe("native response", () => {
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 255]);
  test.each([
    { name: "missing content type", reply: { status: 200, body: "{\"a\":1}" }, binary: false, type: "application/json", text: "{\"a\":1}" },
    { name: "empty content type", reply: { status: 201, body: "x", contentType: "" }, binary: false, type: "application/json", text: "x" },
    { name: "error status is a response", reply: { status: 503, body: "down", contentType: "text/plain" }, binary: false, type: "text/plain", text: "down" },
    { name: "204", reply: { status: 204, body: "", contentType: "text/plain" }, binary: false, type: "text/plain", text: null },
    { name: "304 drops a body", reply: { status: 304, body: "stale" }, binary: false, type: "application/json", text: null },
    { name: "binary without base64 gives the text", reply: { status: 200, body: "plain", contentType: "text/plain" }, binary: true, type: "text/plain", text: "plain" },
    { name: "base64 ignored unless binary asked", reply: { status: 200, body: "t", bodyBase64: "AAE=" }, binary: false, type: "application/json", text: "t" },
  ])("$name", async ({ reply, binary, type, text }) => {
    installFakeBridge({ host_http_request: { ok: reply } });
    const response = await hostFetch("https://example.org/", {}, { binaryResponse: binary });
    expect(response.status).toBe(reply.status);
    expect([...response.headers.keys()].map((k) => k.toLowerCase())).toEqual(["content-type"]);
    expect(response.headers.get("content-type")).toBe(type);
    if (text === null) expect(response.body).toBeNull();
    else expect(await response.text()).toBe(text);
  });

  test("binary with base64 gives the bytes", async () => {
    installFakeBridge({ host_http_request: { ok: { status: 200, body: "", bodyBase64: "iVBORwD/", contentType: "image/png" } } });
    const response = await hostFetch("https://example.org/i.png", {}, { binaryResponse: true });
    expect(new Uint8Array(await response.arrayBuffer())).toEqual(png);
  });

  test("a native failure rejects with an Error carrying the native text", async () => {
    installFakeBridge({ host_http_request: { err: "URL not allowed: ftp is not http or https" } });
    const failure = await hostFetch("https://example.org/").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("URL not allowed: ftp is not http or https");
  });
});

describe("abort on the native path", () => {
  test("firing the signal rejects with its reason and drops the late reply", async () => {
    const bridge = installFakeBridge();
    let answer!: (reply: unknown) => void;
    bridge.handle("host_http_request", () => new Promise((resolve) => (answer = resolve)));
    const controller = new AbortController();
    const pending = hostFetch("https://example.org/slow", { signal: controller.signal });
    await vi.waitFor(() => expect(bridge.calls).toHaveLength(1));
    const reason = new DOMException("timed out", "TimeoutError");
    controller.abort(reason);
    await expect(pending).rejects.toBe(reason);
    answer(OK_REPLY);
  });

  test("a signal that fired before the call rejects at once and sends nothing", async () => {
    const bridge = installFakeBridge({ host_http_request: { ok: OK_REPLY } });
    const signal = AbortSignal.abort("gone");
    await expect(hostFetch("https://example.org/", { signal })).rejects.toBe("gone");
    expect(bridge.calls).toHaveLength(0);
  });
});

describe("development rewrite", () => {
  afterEach(() => setPageUrl("http://localhost:3000/"));

  test("the build names an isolated-computer host", () => {
    expect(ISOLATED_COMPUTER_HOST).not.toBe("");
  });

  test.each([
    { page: "http://localhost:1420/", url: `https://${ISOLATED_COMPUTER_HOST}/api/health?x=1`, out: "http://localhost:1420/__computer/api/health?x=1" },
    { page: "http://127.0.0.1:1420/#/x", url: `https://${ISOLATED_COMPUTER_HOST.toUpperCase()}:8443/a#f`, out: "http://127.0.0.1:1420/__computer/a#f" },
    { page: "http://localhost:5173/", url: `https://${ISOLATED_COMPUTER_HOST}/api/health?x=1`, out: null },
    { page: "http://localhost:1420/", url: `https://other.${ISOLATED_COMPUTER_HOST}/api`, out: null },
    { page: "http://localhost:1420/", url: "/api/health", out: null },
    { page: "http://localhost:1420/", url: "not a url", out: null },
  ])("on $page: $url", async ({ page, url, out }) => {
    setPageUrl(page);
    expect(rewriteDevComputerUrl(url)).toBe(out ?? url);
    const browserFetch = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(""));
    const init = { method: "POST", body: "b" };
    await hostFetch(url, init);
    expect(browserFetch).toHaveBeenCalledWith(out ?? url, init);
  });

  test("the native path never rewrites", async () => {
    setPageUrl("http://localhost:1420/");
    const bridge = installFakeBridge({ host_http_request: { ok: OK_REPLY } });
    const url = `https://${ISOLATED_COMPUTER_HOST}/api/health`;
    await hostFetch(url);
    expect(sentRequest(bridge).url).toBe(url);
  });
});
