import { afterEach, describe, expect, test, vi } from "vitest";
import { renderHook, waitFor } from "@testing-library/react";
import { installFakeBridge } from "../../../test/fake-bridge";
import { appQueryClient } from "../../shell/queryClient";
import { brainMode, brainModeDescription, fetchBrainHealth, queryBrain } from "./brainClient";
import { fetchRelayLiveness, useRelayLiveness } from "./liveness";

type Reply = { status: number; body: string } | Error | "hold";

/** The desktop transport with one answer for every native request; gives the requests as sent. */
function nativeHttp(reply: Reply) {
  const bridge = installFakeBridge();
  bridge.handle("host_http_request", () => {
    if (reply === "hold") return new Promise(() => {});
    if (reply instanceof Error) throw reply;
    return reply;
  });
  return () =>
    bridge.callsOf("host_http_request").map((call) => {
      const request = call.args.request as { method: string; url: string; headers: Record<string, string>; body?: string };
      return { ...request, body: request.body === undefined ? undefined : (JSON.parse(request.body) as unknown) };
    });
}

afterEach(() => {
  vi.useRealTimers();
  appQueryClient.clear();
});

const BRAIN = "https://acme.test/brain/";
const KEY = "AB".repeat(32);

describe("queryBrain", () => {
  test("headers and body: the key lower-cased in the header, as given in the body; a contact as contactId and crmContext", async () => {
    const sent = nativeHttp({ status: 200, body: JSON.stringify({ answer: "hi", citations: [], mode: "hybrid" }) });
    expect(await queryBrain(BRAIN, "  Who is Ana? ", "sales", ` ${KEY} `, { communityHost: " Acme.Test ", contactId: " c-1 " })).toEqual({
      answer: "hi",
      citations: [],
      mode: "hybrid",
    });
    await queryBrain(BRAIN, "Again", undefined, "  ", { communityHost: "acme.test", contactId: "  " });
    const [withContact, bare] = sent();
    expect(withContact).toEqual({
      method: "POST",
      url: "https://acme.test/brain/query",
      headers: { "Content-Type": "application/json", "X-Platform-Role": "sales", "X-Platform-Pubkey": KEY.toLowerCase(), "X-Community-Host": "acme.test" },
      body: { query: "  Who is Ana? ", role: "sales", pubkey: KEY, communityHost: "acme.test", source: "ai-chat", contactId: "c-1", crmContext: { contactId: "c-1" } },
      binaryResponse: false,
    });
    expect(bare?.headers).toEqual({ "Content-Type": "application/json", "X-Platform-Role": "builder", "X-Community-Host": "acme.test" });
    expect(bare?.body).toEqual({ query: "Again", role: "builder", communityHost: "acme.test", source: "ai-chat" });
  });

  test("without a community host it fails before any request", async () => {
    const sent = nativeHttp({ status: 200, body: "{}" });
    await expect(queryBrain(BRAIN, "q", "admin", KEY, { communityHost: "   " })).rejects.toThrow("X-Community-Host required");
    await expect(queryBrain(BRAIN, "q", "admin", KEY)).rejects.toThrow("X-Community-Host required");
    expect(sent()).toEqual([]);
  });

  test.each<[string, Reply, string]>([
    ["503 with a message", { status: 503, body: JSON.stringify({ message: "Tessary is warming up" }) }, "Tessary is warming up"],
    ["503 without one", { status: 503, body: JSON.stringify({ error: "down" }) }, "Brain unavailable (fail closed)"],
    ["500 without one", { status: 500, body: "{}" }, "Brain query failed (500)"],
    ["a body that is not JSON", { status: 502, body: "<html>Bad gateway</html>" }, "Brain query failed (502)"],
    ["an answer that is not JSON", { status: 200, body: "ok" }, "Brain answer could not be read"],
    ["the transport's own failure", new Error("connection refused"), "connection refused"],
  ])("%s", async (_name, reply, message) => {
    nativeHttp(reply);
    await expect(queryBrain(BRAIN, "q", "admin", KEY, { communityHost: "acme.test" })).rejects.toThrow(message);
  });
});

describe("brain health", () => {
  test.each<[string, Reply, unknown]>([
    ["a 2xx JSON answer", { status: 200, body: JSON.stringify({ memory: { enabled: true, ok: false } }) }, { memory: { enabled: true, ok: false } }],
    ["another status", { status: 503, body: JSON.stringify({ memory: { enabled: true, ok: true } }) }, {}],
    ["a body that is not JSON", { status: 200, body: "fine" }, {}],
    ["a network failure", new Error("unreachable"), {}],
  ])("%s", async (_name, reply, health) => {
    const sent = nativeHttp(reply);
    expect(await fetchBrainHealth(BRAIN)).toEqual(health);
    expect(sent()[0]).toMatchObject({ method: "GET", url: "https://acme.test/brain/health" });
  });

  test("a brain that holds its answer reads as the empty object after 2,500 ms", async () => {
    vi.useFakeTimers();
    nativeHttp("hold");
    let health: unknown;
    void fetchBrainHealth(BRAIN).then((h) => (health = h));
    await vi.advanceTimersByTimeAsync(2_400);
    expect(health).toBeUndefined();
    await vi.advanceTimersByTimeAsync(200);
    expect(health).toEqual({});
  });

  test.each<[unknown, string]>([
    [{ enabled: true, ok: true }, "live"],
    [{ enabled: true, ok: false }, "fail-open"],
    [{ enabled: true }, "fail-open"],
    [{ enabled: false, ok: true }, "off"],
    [{ enabled: "true", ok: true }, "off"],
    [undefined, "off"],
  ])("brainMode(%j) is %s", (memory, mode) => {
    expect(brainMode(memory)).toBe(mode);
  });

  test("each mode has its description", () => {
    expect(brainModeDescription("fail-open")).toBe(
      "Community memory is enabled but Tessary is down — answers use this Host's threads (fail-open). Standing facts will not persist this session.",
    );
    expect(new Set((["live", "fail-open", "off"] as const).map(brainModeDescription)).size).toBe(3);
  });
});

describe("relay liveness", () => {
  test.each<[string, Reply, boolean]>([
    ["a 2xx answer", { status: 204, body: "" }, true],
    ["a 503", { status: 503, body: "draining" }, false],
    ["a network failure", new Error("connection refused"), false],
  ])("%s", async (_name, reply, live) => {
    const sent = nativeHttp(reply);
    expect(await fetchRelayLiveness("https://acme.test")).toBe(live);
    expect(sent()[0]).toMatchObject({ method: "GET", url: "https://acme.test/_liveness" });
  });

  test("a relay that holds its answer past 2,500 ms is not live", async () => {
    vi.useFakeTimers();
    nativeHttp("hold");
    let live: boolean | undefined;
    void fetchRelayLiveness("https://acme.test").then((ok) => (live = ok));
    await vi.advanceTimersByTimeAsync(2_600);
    expect(live).toBe(false);
  });

  test("the hook asks the HTTP origin of the relay URL, under its key", async () => {
    const sent = nativeHttp({ status: 200, body: "" });
    const { result } = renderHook(() => useRelayLiveness({ tenantUrl: "WSS://Acme.Test:443/relay/" }));
    await waitFor(() => expect(result.current.data).toBe(true));
    expect(sent().map((r) => r.url)).toEqual(["https://acme.test/_liveness"]);
    expect(appQueryClient.getQueryData(["relay-liveness", "https://acme.test"])).toBe(true);
  });
});
