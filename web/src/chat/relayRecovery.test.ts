// The live model on the real relay client over a fake socket: how the chat comes through a failed
// first connection and a frame it cannot read.
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { finalizeEvent, getPublicKey } from "nostr-tools/pure";
import { hexToBytes } from "@noble/hashes/utils.js";
import { FakeSocket } from "../../test/fake-relay-socket";
import { fakeServices } from "../../test/relay-model-fixture";
import { loadEventVerifier } from "./eventVerifier";
import type { RelayEvent } from "./events";
import { RelayClient, type RelaySigner } from "./relayClient";
import { CommunityRelayModel, DROPPED_FRAME_LOG_LIMIT } from "./relayModel";

const OWN_SECRET = hexToBytes("3".repeat(64));
const OWN_KEY = getPublicKey(OWN_SECRET);
const RELAY_SECRET = hexToBytes("4".repeat(64));
const PEER_SECRET = hexToBytes("5".repeat(64));

const signer: RelaySigner = async (request) =>
  JSON.parse(JSON.stringify(finalizeEvent({ ...request, created_at: Math.floor(Date.now() / 1000) }, OWN_SECRET)));

function relayEvent(kind: number, tags: string[][], content = "", secret = RELAY_SECRET): RelayEvent {
  return JSON.parse(JSON.stringify(finalizeEvent({ kind, tags, content, created_at: Math.floor(Date.now() / 1000) }, secret))) as RelayEvent;
}

const generalMetadata = () => relayEvent(39000, [["d", "general"], ["name", "general"], ["public"], ["open"]]);

let tenantSeq = 0;
/** A loopback tenant of its own per test (snapshots live for the page's lifetime). */
const loopbackTenant = () => `ws://127.0.0.1:${7100 + (tenantSeq += 1)}`;

const flush = () => vi.advanceTimersByTimeAsync(0);

async function startModel(tenantUrl: string) {
  const services = fakeServices();
  services.deps.createClient = (url, _sign, handlers) => new RelayClient(url, signer, handlers);
  const model = new CommunityRelayModel(tenantUrl, services.deps);
  model.mount();
  services.identity.resolve({ publicKey: OWN_KEY, created: false });
  await flush();
  return { model, services };
}

/** Opens the newest socket and logs in. */
async function logIn(): Promise<FakeSocket> {
  await flush();
  const ws = FakeSocket.last();
  ws.open();
  await flush();
  ws.receive(["AUTH", `challenge-${FakeSocket.all.length}`]);
  await flush();
  ws.receive(["OK", ws.lastAuth().id, true, ""]);
  await flush();
  return ws;
}

/** The kinds of the events the page published on this socket. */
const publishedKinds = (ws: FakeSocket) => ws.frames("EVENT").map((f) => (f[1] as RelayEvent).kind);

beforeAll(async () => {
  await loadEventVerifier();
});

beforeEach(() => {
  FakeSocket.all = [];
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "Date"] });
  vi.stubGlobal("WebSocket", FakeSocket);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the default channel after a failed first connection", () => {
  test("waits for the listing of the connection that logged in: it joins the listed 'general' and makes no second one", async () => {
    const { model } = await startModel(loopbackTenant());
    await flush();
    FakeSocket.last().fail();
    await flush();
    expect(model.getState()).toMatchObject({ connectionState: "error", channelsLoading: false });

    await vi.advanceTimersByTimeAsync(3_000);
    const ws = await logIn();
    expect(model.getState().connectionState).toBe("connected");
    // Logged in, the listing not answered yet: nothing is made or joined.
    await vi.advanceTimersByTimeAsync(100);
    expect(publishedKinds(ws)).toEqual([]);

    ws.receive(["EVENT", "platform-channels", generalMetadata()]);
    ws.receive(["EOSE", "platform-channels"]);
    await flush();
    expect(publishedKinds(ws)).toEqual([9000]);
    expect((ws.frames("EVENT")[0]?.[1] as RelayEvent).tags).toEqual([["h", "general"], ["p", OWN_KEY], ["role", "member"]]);
    expect(model.getState().activeChannelId).toBe("general");
  });
});

describe("a frame the chat cannot read", () => {
  test("is dropped and logged; the connection keeps its state and subscriptions, and the next message arrives", async () => {
    const { model, services } = await startModel(loopbackTenant());
    const ws = await logIn();
    ws.receive(["EVENT", "platform-channels", generalMetadata()]);
    ws.receive(["EOSE", "platform-channels"]);
    await flush();
    ws.receive(["EOSE", "platform-messages:general"]);
    await flush();
    const sentBefore = ws.sent.length;

    ws.receive("this is not json");
    ws.receiveData(new Blob(["binary"]));
    await flush();
    expect(model.getState()).toMatchObject({ connectionState: "connected", activeChannelId: "general" });
    // No CLOSE of the open channel and no new request: the subscriptions are as they were.
    expect(ws.sent.slice(sentBefore).filter((f) => f[0] === "CLOSE" || f[0] === "REQ")).toEqual([]);
    expect(services.errorLog).toHaveLength(2);
    expect(services.errorLog[0]).toMatch(/^--- \d{4}-\d\d-\d\dT[\d:.]+Z ---\nchat: dropped a frame from ws:\/\/127\.0\.0\.1:\d+: not JSON \(16 characters\)\n$/);
    expect(services.errorLog[1]).toContain("a binary frame (6 bytes)");

    ws.receive(["EVENT", "platform-messages:general", relayEvent(9, [["h", "general"]], "still here", PEER_SECRET)]);
    await vi.advanceTimersToNextFrame();
    expect(model.getState().messages.map((m) => m.content)).toEqual(["still here"]);
    expect(model.getState().connectionState).toBe("connected");
  });

  test("a relay that sends nothing but bad frames fills the log with at most 20 lines", async () => {
    const { services } = await startModel(loopbackTenant());
    const ws = await logIn();
    for (let i = 0; i < 50; i += 1) ws.receive(`bad ${i}`);
    expect(services.errorLog).toHaveLength(DROPPED_FRAME_LOG_LIMIT);
    expect(services.errorLog.at(-1)).toContain("(later ones are not logged)");
  });
});
