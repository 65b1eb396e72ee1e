import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../../test/fake-bridge";
import type { HostHttpRequest, HostHttpResponse } from "../../platform/hostFetch";
import type { SignedEvent } from "../../platform/identity";
import { fetchMediaAuthorized, mediaHashOf } from "./fetch";

const TENANT = "wss://acme.tavrin.test";
const HASH = "ab".repeat(32);

let bridge: FakeBridge;
let requests: HostHttpRequest[];
let reply: HostHttpResponse;

beforeEach(() => {
  bridge = installFakeBridge();
  requests = [];
  reply = { status: 200, body: "", bodyBase64: Buffer.from("picture").toString("base64"), contentType: "image/png" };
  bridge.handle("identity_sign_event", (args) => ({ id: "e".repeat(64), pubkey: "a".repeat(64), sig: "f".repeat(128), ...(args.request as object) }));
  bridge.handle("host_http_request", (args) => {
    requests.push(args.request as HostHttpRequest);
    return reply;
  });
});

afterEach(() => {
  vi.useRealTimers();
});

const eventOf = (request: HostHttpRequest | undefined) =>
  JSON.parse(Buffer.from((request?.headers.Authorization ?? "").slice(6), "base64").toString()) as SignedEvent;

describe("fetchMediaAuthorized", () => {
  test.each<[string, string, string]>([
    ["an absolute URL on the media origin", `https://acme.tavrin.test/media/${HASH}.png`, `https://acme.tavrin.test/media/${HASH}.png`],
    ["a scheme in capitals", `HTTPS://ACME.tavrin.test/media/${HASH}.png`, `https://acme.tavrin.test/media/${HASH}.png`],
    ["a path", `/media/${HASH}.png`, `https://acme.tavrin.test/media/${HASH}.png`],
    ["a relative path, not another host", "media/x.png", "https://acme.tavrin.test/media/x.png"],
    ["an @, not user info", "@evil.test/x", "https://acme.tavrin.test/@evil.test/x"],
  ])("%s is fetched with authorisation", async (_name, url, fetched) => {
    const result = await fetchMediaAuthorized(url, HASH, TENANT);
    expect(Buffer.from(result.bytes).toString()).toBe("picture");
    expect(result.contentType).toBe("image/png");
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ method: "GET", url: fetched, binaryResponse: true });
    const event = eventOf(requests[0]);
    expect(event.content).toBe("Get media");
    expect(event.tags).toEqual([["t", "get"], ["x", HASH], ["expiration", String(event.created_at + 600)], ["server", "acme.tavrin.test"]]);
  });

  test.each<[string, string, string]>([
    ["another server", `https://evil.test/media/${HASH}.png`, "https://evil.test"],
    ["another port of the same host", `https://acme.tavrin.test:8443/media/${HASH}.png`, "https://acme.tavrin.test:8443"],
    ["a scheme-relative URL", "//evil.test/x", "https://evil.test"],
    ["a port on this computer", "http://127.0.0.1:8799/api/x", "http://127.0.0.1:8799"],
  ])("%s is never asked: no request, nothing signed", async (_name, url, origin) => {
    await expect(fetchMediaAuthorized(url, HASH, TENANT)).rejects.toThrow(`Could not load file (not on the community's media server: ${origin})`);
    expect(bridge.calls).toEqual([]);
  });

  test("a loopback relay names its port in the server tag", async () => {
    await fetchMediaAuthorized(`/media/${HASH}.png`, HASH, "ws://127.0.0.1:3456");
    expect(requests[0]?.url).toBe(`http://127.0.0.1:3456/media/${HASH}.png`);
    expect(eventOf(requests[0]).tags.at(-1)).toEqual(["server", "127.0.0.1:3456"]);
  });

  test("an address that is not http(s) is not fetched", async () => {
    await expect(fetchMediaAuthorized("javascript:alert(1)", HASH, TENANT)).rejects.toThrow(/^Could not load file/);
    await expect(fetchMediaAuthorized("file:///etc/passwd", HASH, TENANT)).rejects.toThrow(/^Could not load file/);
    expect(bridge.calls).toEqual([]);
  });

  test.each<[string, HostHttpResponse, string]>([
    ["the answer's text", { status: 401, body: '{"error":"authorization has expired"}' }, '{"error":"authorization has expired"}'],
    ["no text", { status: 404, body: "  " }, "Could not load file (404)"],
  ])("a refusal fails with %s", async (_name, answer, text) => {
    reply = answer;
    await expect(fetchMediaAuthorized(`/media/${HASH}.png`, HASH, TENANT)).rejects.toThrow(text);
  });

  test("no answer within 60,000 ms fails as timed out", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const arrived = bridge.hang("host_http_request");
    const outcome = fetchMediaAuthorized(`/media/${HASH}.png`, HASH, TENANT).catch((e: Error) => e.message);
    await arrived;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(await outcome).toBe("Could not load file (timed out)");
  });
});

test.each<[string, string | undefined, string | undefined]>([
  [`https://x/media/${HASH.toUpperCase()}.PNG?size=1`, undefined, HASH],
  [`https://x/media/${HASH}#top`, "", HASH],
  [`media/${HASH}.jpg`, undefined, HASH],
  [`https://x/media/${HASH}.png`, "c".repeat(64), "c".repeat(64)],
  [`https://x/xmedia/${HASH}.png`, undefined, undefined],
  [`https://x/media/${HASH}.png/more`, undefined, undefined],
  [`https://x/media/${HASH}.tar.gz`, undefined, undefined],
  [`https://x/media/${HASH.slice(2)}.png`, undefined, undefined],
])("mediaHashOf(%o, %o) = %o", (url, sha, expected) => {
  expect(mediaHashOf(url, sha)).toBe(expected);
});
