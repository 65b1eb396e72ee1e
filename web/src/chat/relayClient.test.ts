import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { finalizeEvent, getPublicKey } from "nostr-tools/pure";
import { hexToBytes } from "@noble/hashes/utils.js";
import { loadEventVerifier } from "./eventVerifier";
import { setVerifierPool, type VerifierPool } from "./verifierPool";
import { RelayClient, isEventSurelyNotStored, isRelayConnecting, type RelayClientHandlers, type RelaySigner } from "./relayClient";
import type { RelayEvent } from "./events";
import { FakeSocket } from "../../test/fake-relay-socket";

const OWN_SECRET = hexToBytes("1".repeat(64));
const OWN_KEY = getPublicKey(OWN_SECRET);
const PEER_SECRET = hexToBytes("2".repeat(64));
const PEER_KEY = getPublicKey(PEER_SECRET);
const RELAY_URL = "ws://127.0.0.1:3000";
const UUID = "0f8c3b4e-9a1d-4c2b-8e7f-1a2b3c4d5e6f";

// Signs as the platform's signEvent does, giving a plain event as it would come over the bridge.
const signer: RelaySigner = async (request) =>
  JSON.parse(JSON.stringify(finalizeEvent({ ...request, created_at: Math.floor(Date.now() / 1000) }, OWN_SECRET)));

/** An event as the relay sends it: signed by the peer, as plain JSON. */
function relayEvent(kind: number, tags: string[][], content = "", secret = PEER_SECRET): RelayEvent {
  const event = finalizeEvent({ kind, tags, content, created_at: 1_700_000_000 }, secret);
  return JSON.parse(JSON.stringify(event)) as RelayEvent;
}

type Call = [string, ...unknown[]];

/** Every handler, recording its calls in order. */
function recorder(): { calls: Call[]; handlers: RelayClientHandlers } {
  const calls: Call[] = [];
  const handlers = new Proxy({} as RelayClientHandlers, {
    get: (_target, name) => (...args: unknown[]) => calls.push([String(name), ...args]),
  });
  return { calls, handlers };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

const socket = (): FakeSocket => FakeSocket.last();

/** Opens the newest socket, sends a challenge and accepts the login. */
async function logIn(challenge = "challenge-1"): Promise<FakeSocket> {
  await flush();
  const ws = socket();
  ws.open();
  await flush();
  ws.receive(["AUTH", challenge]);
  await flush();
  ws.receive(["OK", ws.lastAuth().id, true, ""]);
  await flush();
  return ws;
}

async function connected(handlers?: RelayClientHandlers) {
  const rec = recorder();
  const client = new RelayClient(RELAY_URL, signer, handlers ?? rec.handlers);
  const done = client.connect();
  const ws = await logIn();
  await done;
  return { client, ws, calls: rec.calls };
}

/** Answers the newest EVENT frame the client sent with an OK. */
function answerLastEvent(ws: FakeSocket, accepted: boolean, message: string) {
  const event = ws.frames("EVENT").at(-1)?.[1] as RelayEvent;
  ws.receive(["OK", event.id, accepted, message]);
}

beforeAll(async () => {
  await loadEventVerifier();
});

beforeEach(() => {
  FakeSocket.all = [];
  vi.useFakeTimers();
  vi.stubGlobal("WebSocket", FakeSocket);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("connecting and logging in", () => {
  it("reports each phase, logs in with the relay URL and the challenge, then asks for the channels", async () => {
    const { ws, calls } = await connected();
    expect(ws.url).toBe(RELAY_URL);
    expect(calls.filter((c) => c[0] === "onConnectionState")).toEqual([
      ["onConnectionState", "connecting"],
      ["onConnectionState", "authenticating"],
      ["onConnectionState", "connected"],
    ]);
    const login = ws.lastAuth();
    expect(login).toMatchObject({ kind: 22242, content: "", pubkey: OWN_KEY });
    expect(login.tags).toEqual([
      ["relay", RELAY_URL],
      ["challenge", "challenge-1"],
    ]);
    expect(JSON.stringify(ws.sent.at(-1))).toBe('["REQ","platform-channels",{"kinds":[39000,9007,39002],"limit":500}]');
  });

  it("uses a challenge that came before the wait, the later of two", async () => {
    const client = new RelayClient(RELAY_URL, signer, {});
    const done = client.connect();
    await flush();
    const ws = socket();
    ws.open();
    ws.receive(["AUTH", "first"]);
    ws.receive(["AUTH", "second"]);
    await flush();
    expect(ws.frames("AUTH")).toHaveLength(1);
    expect(ws.lastAuth().tags[1]).toEqual(["challenge", "second"]);
    ws.receive(["OK", ws.lastAuth().id, true, ""]);
    await expect(done).resolves.toBeUndefined();
  });

  it.each([
    { name: "its OK came before the wait", sent: true, accepted: true, failure: undefined, ownAuths: 0 },
    { name: "the relay refused it", sent: true, accepted: false, failure: "auth-required: no", ownAuths: 0 },
    { name: "it never left (signing failed)", sent: false, accepted: true, failure: undefined, ownAuths: 1 },
  ])("a login the boot script made on the desktop socket is taken over: $name", async ({ sent, accepted, failure, ownAuths }) => {
    const early = await signer({ kind: 22242, content: "", tags: [["relay", RELAY_URL], ["challenge", "c1"]] });
    const sign = vi.fn(signer);
    const client = new RelayClient(RELAY_URL, sign, {});
    const done = client.connect();
    done.catch(() => {});
    await flush();
    const ws = socket() as FakeSocket & { takeLogin?: (challenge: string) => unknown };
    const ok = ["OK", early.id, accepted, accepted ? "" : "auth-required: no"];
    let offered = 0;
    ws.takeLogin = (challenge) => {
      if (challenge !== "c1" || offered++ > 0) return null;
      return { challenge, event: sent ? Promise.resolve(early) : Promise.reject(new Error("no signer")), ok: Promise.resolve(ok) };
    };
    ws.open();
    ws.receive(["AUTH", "c1"]);
    if (sent) ws.receive(ok);
    await flush();
    if (!sent) ws.receive(["OK", ws.lastAuth().id, true, ""]);
    if (failure) await expect(done).rejects.toThrow(failure);
    else await expect(done).resolves.toBeUndefined();
    expect(ws.frames("AUTH")).toHaveLength(ownAuths);
    expect(sign).toHaveBeenCalledTimes(ownAuths);
    expect(ws.frames("REQ").map((f) => f[1])).toEqual(failure ? [] : ["platform-channels"]);
  });

  it("shares one attempt between concurrent connects and completes at once when connected", async () => {
    const client = new RelayClient(RELAY_URL, signer, {});
    const first = client.connect();
    const second = client.connect();
    expect(second).toBe(first);
    await logIn();
    await first;
    expect(FakeSocket.all).toHaveLength(1);
    await expect(client.connect()).resolves.toBeUndefined();
    expect(FakeSocket.all).toHaveLength(1);
  });

  it.each<[string, (ws: FakeSocket) => Promise<void>, string]>([
    ["the socket never opens", async () => void (await vi.advanceTimersByTimeAsync(15_000)), "WebSocket connection timeout"],
    ["the socket fails before opening", async (ws) => ws.fail(), "WebSocket connection failed"],
    ["the socket closes before opening, without an error", async (ws) => ws.drop(), "WebSocket connection failed"],
    [
      "no challenge comes",
      async (ws) => {
        ws.open();
        await vi.advanceTimersByTimeAsync(20_000);
      },
      "AUTH challenge timeout",
    ],
    [
      "the relay refuses the login",
      async (ws) => {
        ws.open();
        ws.receive(["AUTH", "c"]);
        await flush();
        ws.receive(["OK", ws.lastAuth().id, false, "invalid: bad challenge"]);
      },
      "invalid: bad challenge",
    ],
    [
      "the login gets no OK",
      async (ws) => {
        ws.open();
        ws.receive(["AUTH", "c"]);
        await flush();
        await vi.advanceTimersByTimeAsync(30_000);
      },
      "AUTH OK timeout for ",
    ],
    [
      "the socket closes during the login",
      async (ws) => {
        ws.open();
        await flush();
        ws.drop();
      },
      "connection closed",
    ],
  ])("fails the attempt when %s, reports the error and retries after 3 s", async (_name, act, text) => {
    const { calls, handlers } = recorder();
    const client = new RelayClient(RELAY_URL, signer, handlers);
    const done = client.connect();
    const failed = done.then(
      () => "resolved",
      (e: Error) => e.message,
    );
    await flush();
    const ws = socket();
    await act(ws);
    await flush();
    expect(await failed).toContain(text);
    const states = calls.filter((c) => c[0] === "onConnectionState");
    expect(states.at(-1)?.[1]).toBe("error");
    expect(String(states.at(-1)?.[2])).toContain(text);
    // An attempt that never logged in is no dropped connection.
    expect(states.some((c) => c[1] === "disconnected")).toBe(false);
    expect(ws.readyState).toBe(3);
    await vi.advanceTimersByTimeAsync(2_999);
    expect(FakeSocket.all).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it("backs off 3, 6, 12, 24, 30, 30 s after a drop, and a login resets it", async () => {
    const { ws, calls } = await connected();
    ws.drop();
    expect(calls.at(-1)).toEqual(["onConnectionState", "disconnected", "connection closed"]);
    const delays: number[] = [];
    for (let attempt = 0; attempt < 6; attempt++) {
      const before = FakeSocket.all.length;
      let waited = 0;
      while (FakeSocket.all.length === before) {
        await vi.advanceTimersByTimeAsync(1_000);
        waited += 1_000;
      }
      delays.push(waited);
      socket().fail();
      await flush();
    }
    expect(delays).toEqual([3_000, 6_000, 12_000, 24_000, 30_000, 30_000]);
    await vi.advanceTimersByTimeAsync(30_000);
    const again = await logIn("challenge-2");
    expect(again.lastAuth().tags[1]).toEqual(["challenge", "challenge-2"]);
    again.drop();
    await vi.advanceTimersByTimeAsync(3_000);
    expect(FakeSocket.all.at(-1)).not.toBe(again);
  });

  it("after a reconnect asks for the channels again but completes the listing once", async () => {
    const { ws, calls } = await connected();
    ws.receive(["EOSE", "platform-channels"]);
    ws.drop();
    await vi.advanceTimersByTimeAsync(3_000);
    const next = await logIn();
    expect(next.frames("REQ").map((f) => f[1])).toEqual(["platform-channels"]);
    next.receive(["EOSE", "platform-channels"]);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(calls.filter((c) => c[0] === "onChannelsEose")).toHaveLength(1);
  });

  it("completes the channel listing 12 s after the first request when no EOSE comes", async () => {
    const { calls } = await connected();
    await vi.advanceTimersByTimeAsync(11_999);
    expect(calls.some((c) => c[0] === "onChannelsEose")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.filter((c) => c[0] === "onChannelsEose")).toHaveLength(1);
  });

  it("counts the listing's 12 s on the connection that asked: a drop before the answer starts them again", async () => {
    const { ws, calls } = await connected();
    await vi.advanceTimersByTimeAsync(5_000);
    ws.drop();
    await vi.advanceTimersByTimeAsync(3_000);
    await logIn();
    // 12 s after the first request the new connection has had no time to answer: not listed yet.
    await vi.advanceTimersByTimeAsync(11_000);
    expect(calls.some((c) => c[0] === "onChannelsEose")).toBe(false);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(calls.filter((c) => c[0] === "onChannelsEose")).toHaveLength(1);
  });
});

describe("disconnect", () => {
  it("cancels a pending reconnect for good and calls no handler afterwards", async () => {
    const { client, ws, calls } = await connected();
    ws.drop();
    client.disconnect();
    expect(calls.at(-1)).toEqual(["onConnectionState", "disconnected"]);
    const count = calls.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(FakeSocket.all).toHaveLength(1);
    expect(calls).toHaveLength(count);
    await expect(client.connect()).rejects.toThrow("community chat client was disconnected");
  });

  it("during the login fails the attempt with 'connection closed' without reporting it", async () => {
    const { calls, handlers } = recorder();
    const client = new RelayClient(RELAY_URL, signer, handlers);
    const done = client.connect();
    await flush();
    const ws = socket();
    ws.open();
    await flush();
    const closeCalls = ws.closeCalls;
    client.disconnect();
    await expect(done).rejects.toThrow("connection closed");
    expect(ws.closeCalls).toBe(closeCalls + 1);
    expect(calls.at(-1)).toEqual(["onConnectionState", "disconnected"]);
    ws.receive(["NOTICE", "late"]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls.at(-1)).toEqual(["onConnectionState", "disconnected"]);
    expect(FakeSocket.all).toHaveLength(1);
  });

  it("detaches the socket before closing it, so its close reports nothing", async () => {
    const { client, ws, calls } = await connected();
    const onclose = ws.onclose;
    client.disconnect();
    expect(ws.onclose).toBeNull();
    onclose?.();
    expect(calls.filter((c) => c[1] === "disconnected")).toEqual([["onConnectionState", "disconnected"]]);
  });
});

describe("acknowledgements", () => {
  const event = () => relayEvent(9, [["h", "general"]], "hi", OWN_SECRET);

  it.each<[string, (ws: FakeSocket, id: string) => Promise<void>, { ok?: string; error?: string }]>([
    ["an accepted OK gives its message", async (ws, id) => ws.receive(["OK", id, true, "stored"]), { ok: "stored" }],
    ["an accepted OK without text gives an empty message", async (ws, id) => ws.receive(["OK", id, true, 5]), { ok: "" }],
    ["a refusal gives its message", async (ws, id) => ws.receive(["OK", id, false, "blocked: no"]), { error: "blocked: no" }],
    ["a refusal without message", async (ws, id) => ws.receive(["OK", id, false, ""]), { error: "event rejected" }],
    [
      "an OK for another id changes nothing, then the time limit passes",
      async (ws) => {
        ws.receive(["OK", "f".repeat(64), true, ""]);
        await vi.advanceTimersByTimeAsync(30_000);
      },
      { error: "label OK timeout for " },
    ],
    ["the socket closes", async (ws) => ws.drop(), { error: "connection closed" }],
  ])("%s", async (_name, act, outcome) => {
    const { client, ws } = await connected();
    const e = event();
    const result = client.publishEventWithOk(e, "label").then(
      (ok) => ({ ok }),
      (err: Error) => ({ error: err.message }),
    );
    await act(ws, e.id);
    const settled = await result;
    if (outcome.ok !== undefined) expect(settled).toEqual(outcome);
    else expect((settled as { error: string }).error).toContain(outcome.error);
  });

  // A refusal or an event that never left is known to be lost, so a caller may send it again; after
  // a time-out or a drop the relay may hold it.
  it.each<[string, { before?: (c: RelayClient) => void; after?: (ws: FakeSocket, id: string) => Promise<void> }, boolean]>([
    ["a refusal", { after: async (ws, id) => ws.receive(["OK", id, false, "blocked: no"]) }, true],
    ["no open socket", { before: (c) => c.disconnect() }, true],
    ["a time-out", { after: async () => void (await vi.advanceTimersByTimeAsync(30_000)) }, false],
    ["a dropped socket", { after: async (ws) => ws.drop() }, false],
  ])("after %s the event is surely not stored: %s", async (_name, { before, after }, notStored) => {
    const { client, ws } = await connected();
    const e = event();
    before?.(client);
    const failure = client.publishEventWithOk(e, "label").then(
      () => null,
      (error: unknown) => error,
    );
    await after?.(ws, e.id);
    const error = await failure;
    expect(error).toBeInstanceOf(Error);
    expect(isEventSurelyNotStored(error)).toBe(notStored);
  });

  it("lets a second wait for the same event share the first's outcome and time limit", async () => {
    const { client, ws } = await connected();
    const e = event();
    const first = client.publishEventWithOk(e, "first");
    await vi.advanceTimersByTimeAsync(10_000);
    const second = client.publishEventWithOk(e, "second");
    const both = Promise.allSettled([first, second]);
    await vi.advanceTimersByTimeAsync(20_000);
    const [a, b] = await both;
    expect(a).toEqual({ status: "rejected", reason: new Error(`first OK timeout for ${e.id}`) });
    expect(b).toEqual(a);
    expect(ws.frames("EVENT")).toHaveLength(2);
  });

  it("fails at once with no open socket, and fire-and-forget waits for nothing", async () => {
    const client = new RelayClient(RELAY_URL, signer, {});
    await expect(client.publishEvent(event())).rejects.toThrow("community chat not connected");
    expect(() => client.publishEventFireAndForget(event())).toThrow("community chat not connected");
    const { client: live, ws } = await connected();
    live.publishEventFireAndForget(event());
    expect(ws.frames("EVENT")).toHaveLength(1);
  });
});

describe("publishing", () => {
  it.each<[string, (c: RelayClient) => Promise<unknown>, { kind: number; content: string; tags: string[][] }, string]>([
    ["publishPresence", (c) => c.publishPresence("away"), { kind: 20001, content: "away", tags: [["status", "away"]] }, "presence"],
    [
      "publishProfile",
      (c) => c.publishProfile({ display_name: "Ann", name: "ann" }),
      { kind: 0, content: '{"display_name":"Ann","name":"ann"}', tags: [] },
      "event",
    ],
    [
      "createChannel with about",
      (c) => c.createChannel("c1", "News", "daily", "private"),
      { kind: 9007, content: "", tags: [["h", "c1"], ["name", "News"], ["visibility", "private"], ["about", "daily"]] },
      "event",
    ],
    [
      "createChannel without about",
      (c) => c.createChannel("c1", "News"),
      { kind: 9007, content: "", tags: [["h", "c1"], ["name", "News"], ["visibility", "open"]] },
      "event",
    ],
    [
      "joinChannel",
      (c) => c.joinChannel("c1", PEER_KEY.toUpperCase()),
      { kind: 9000, content: "", tags: [["h", "c1"], ["p", PEER_KEY], ["role", "member"]] },
      "event",
    ],
    [
      "leaveChannel",
      (c) => c.leaveChannel("c1", PEER_KEY.toUpperCase()),
      { kind: 9001, content: "", tags: [["h", "c1"], ["p", PEER_KEY]] },
      "event",
    ],
    [
      "sendMessage",
      (c) => c.sendMessage("c1", "hello", [["p", PEER_KEY]]),
      { kind: 9, content: "hello", tags: [["h", "c1"], ["p", PEER_KEY]] },
      "event",
    ],
    [
      "sendReaction",
      (c) => c.sendReaction("c1", "e1"),
      { kind: 7, content: "+", tags: [["e", "e1"], ["h", "c1"], ["k", "9"]] },
      "event",
    ],
    ["deleteEvent", (c) => c.deleteEvent("e1", "c1"), { kind: 5, content: "", tags: [["e", "e1"], ["h", "c1"]] }, "event"],
    ["deleteEvent without channel", (c) => c.deleteEvent("e1"), { kind: 5, content: "", tags: [["e", "e1"]] }, "event"],
  ])("%s signs its event, sends it and completes only at the relay's OK", async (_name, run, expected, label) => {
    const { client, ws } = await connected();
    let settled = false;
    const result = run(client).finally(() => (settled = true));
    await flush();
    const [, sent] = ws.frames("EVENT").at(-1) as [string, RelayEvent];
    expect({ kind: sent.kind, content: sent.content, tags: sent.tags }).toEqual(expected);
    expect(sent.pubkey).toBe(OWN_KEY);
    await vi.advanceTimersByTimeAsync(29_000);
    expect(settled).toBe(false);
    ws.receive(["OK", sent.id, true, ""]);
    await expect(result).resolves.toEqual(sent);
    // The label names the wait in its timeout text.
    const again = run(client);
    const failed = again.catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await failed).toMatch(new RegExp(`^${label} OK timeout for [0-9a-f]{64}$`));
  });

  // A message, reaction or deletion the relay refuses must not show as sent.
  it.each<[string, (c: RelayClient) => Promise<unknown>]>([
    ["sendMessage", (c) => c.sendMessage("c1", "hello")],
    ["sendReaction", (c) => c.sendReaction("c1", "e1", [], "🎉")],
    ["deleteEvent", (c) => c.deleteEvent("e1", "c1")],
  ])("%s fails with the relay's refusal", async (_name, run) => {
    const { client, ws } = await connected();
    const refused = run(client);
    await flush();
    answerLastEvent(ws, false, "restricted: not a member");
    await expect(refused).rejects.toThrow("restricted: not a member");
    const blank = run(client);
    await flush();
    answerLastEvent(ws, false, "");
    await expect(blank).rejects.toThrow("event rejected");
    const dropped = run(client);
    await flush();
    ws.drop();
    await expect(dropped).rejects.toThrow("connection closed");
  });

  it.each<[string, { ok: boolean; message: string }, (() => string | undefined) | undefined, { id?: string; error?: string }]>([
    ["a JSON reply after 'response:'", { ok: true, message: `response: {"channel_id":"${UUID}"}` }, undefined, { id: UUID }],
    ["a JSON reply naming channelId, kept whole", { ok: true, message: `{"channelId":"dm-${UUID}"}` }, undefined, { id: `dm-${UUID}` }],
    ["a UUID in free text, the first one", { ok: true, message: `opened ${UUID} (not ${UUID.replace("0f", "1f")})` }, undefined, { id: UUID }],
    ["a UUID of the wrong variant", { ok: true, message: UUID.replace("-8e7f-", "-7e7f-") }, undefined, { error: UUID.replace("-8e7f-", "-7e7f-") }],
    ["no channel and no message", { ok: true, message: "" }, undefined, { error: "open_dm did not return a channel id" }],
    ["a repeat, with a finder", { ok: false, message: "Duplicate:  Already Processed" }, () => "known-channel", { id: "known-channel" }],
    ["a repeat the finder cannot place", { ok: false, message: "duplicate: already processed" }, () => undefined, { error: "duplicate: already processed" }],
    ["a repeat without a finder", { ok: false, message: "duplicate: already processed" }, undefined, { error: "duplicate: already processed" }],
    ["another refusal, with a finder", { ok: false, message: "restricted: no" }, () => "known-channel", { error: "restricted: no" }],
  ])("openDm with %s", async (_name, reply, finder, outcome) => {
    const { client, ws } = await connected();
    const result = client.openDm(PEER_KEY.toUpperCase(), finder).then(
      (id) => ({ id }),
      (e: Error) => ({ error: e.message }),
    );
    await flush();
    const [, sent] = ws.frames("EVENT").at(-1) as [string, RelayEvent];
    expect(sent).toMatchObject({ kind: 41010, content: "", tags: [["p", PEER_KEY]] });
    ws.receive(["OK", sent.id, reply.ok, reply.message]);
    expect(await result).toEqual(outcome);
  });
});

describe("subscriptions", () => {
  const reqs = (ws: FakeSocket) => ws.sent.filter((f) => f[0] === "REQ" || f[0] === "CLOSE").map((f) => JSON.stringify(f));

  it("sends one request for a channel subscribed twice and closes the old one before the next", async () => {
    const { client, ws } = await connected();
    ws.sent = [];
    client.subscribeMessages("a");
    client.subscribeMessages("a");
    client.subscribeMessages("b");
    client.unsubscribeMessages();
    expect(reqs(ws)).toEqual([
      '["REQ","platform-messages:a",{"kinds":[9,7,5,40003,20009],"#h":["a"],"limit":200}]',
      '["CLOSE","platform-messages:a"]',
      '["REQ","platform-messages:b",{"kinds":[9,7,5,40003,20009],"#h":["b"],"limit":200}]',
      '["CLOSE","platform-messages:b"]',
    ]);
  });

  it("ends a message listing at its EOSE, or at the deadline only while the channel is active", async () => {
    const { client, ws, calls } = await connected();
    const eoses = () => calls.filter((c) => c[0] === "onMessagesEose").map((c) => c[1]);
    client.subscribeMessages("a");
    await vi.advanceTimersByTimeAsync(5_000);
    client.subscribeMessages("b");
    await vi.advanceTimersByTimeAsync(5_000);
    // Back to "a" before its deadline: it keeps the first one, 2 s from now.
    client.subscribeMessages("a");
    await vi.advanceTimersByTimeAsync(1_999);
    expect(eoses()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(eoses()).toEqual(["a"]);
    // "b" is no longer active: its deadline says nothing, its late EOSE still does.
    client.subscribeMessages("b");
    client.subscribeMessages("c");
    await vi.advanceTimersByTimeAsync(5_000);
    ws.receive(["EOSE", "platform-messages:b"]);
    ws.receive(["EOSE", "platform-messages:c"]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(eoses()).toEqual(["a", "b", "c"]);
  });

  it("forgets the active channel when the relay closes its subscription", async () => {
    const { client, ws, calls } = await connected();
    client.subscribeMessages("a");
    ws.receive(["CLOSED", "platform-messages:a", "auth-required: log in"]);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(calls.filter((c) => c[0] === "onMessagesEose")).toEqual([]);
    expect(calls.filter((c) => c[0] === "onSubscriptionClosed")).toEqual([
      ["onSubscriptionClosed", "platform-messages:a", "auth-required: log in"],
    ]);
    ws.sent = [];
    client.subscribeMessages("a");
    expect(reqs(ws)).toHaveLength(1);
  });

  it("requests 250 new profile keys as 200 and then the other 50", async () => {
    const { client, ws } = await connected();
    const keys = Array.from({ length: 250 }, (_, i) => i.toString(16).padStart(64, "0").toUpperCase());
    client.subscribeProfiles([...keys, keys[0] ?? "", ""]);
    client.subscribeProfiles(keys);
    client.subscribeProfiles(keys);
    const requests = ws.frames("REQ").filter((f) => f[1] === "platform-profiles");
    const filters = requests.map((f) => f[2] as { kinds: number[]; authors: string[]; limit: number });
    expect(filters.map((f) => [f.authors.length, f.limit])).toEqual([
      [200, 200],
      [50, 50],
    ]);
    expect(filters.flatMap((f) => f.authors)).toEqual(keys.map((k) => k.toLowerCase()));
  });

  it("replaces the presence subscriptions, closing both even for an empty list", async () => {
    const { client, ws, calls } = await connected();
    ws.sent = [];
    client.subscribePresence([PEER_KEY.toUpperCase(), PEER_KEY, ""]);
    client.subscribePresence([]);
    expect(reqs(ws)).toEqual([
      '["CLOSE","platform-presence-live"]',
      '["CLOSE","platform-presence-snapshot"]',
      `["REQ","platform-presence-live",{"kinds":[20001],"authors":["${PEER_KEY}"]}]`,
      `["REQ","platform-presence-snapshot",{"kinds":[40902],"authors":["${PEER_KEY}"],"limit":1}]`,
      '["CLOSE","platform-presence-live"]',
      '["CLOSE","platform-presence-snapshot"]',
    ]);
    client.subscribePresence([PEER_KEY]);
    ws.receive(["EOSE", "platform-presence-snapshot"]);
    ws.receive(["CLOSED", "platform-presence-snapshot", ""]);
    expect(calls.filter((c) => c[0] === "onPresenceSnapshotEose")).toEqual([
      ["onPresenceSnapshotEose", [PEER_KEY]],
      ["onPresenceSnapshotEose", [PEER_KEY]],
    ]);
  });

  it("keeps the inbox subscriptions equal to the wanted channels", async () => {
    const { client, ws } = await connected();
    ws.sent = [];
    client.syncInboxSubscriptions(["a", "b", ""]);
    client.syncInboxSubscriptions(["b", "c"]);
    expect(reqs(ws)).toEqual([
      '["REQ","platform-inbox:a",{"kinds":[9],"#h":["a"],"limit":50}]',
      '["REQ","platform-inbox:b",{"kinds":[9],"#h":["b"],"limit":50}]',
      '["CLOSE","platform-inbox:a"]',
      '["REQ","platform-inbox:c",{"kinds":[9],"#h":["c"],"limit":50}]',
    ]);
  });

  it("sends the membership and member requests, and fails them without a socket", async () => {
    const { client, ws } = await connected();
    ws.sent = [];
    client.subscribeMembership(OWN_KEY.toUpperCase());
    client.subscribeCommunityMembers();
    expect(reqs(ws)).toEqual([
      `["REQ","platform-membership",{"kinds":[9000,44100],"#p":["${OWN_KEY}"],"limit":500}]`,
      '["REQ","platform-community-members",{"kinds":[9000],"limit":1000}]',
    ]);
    const idle = new RelayClient(RELAY_URL, signer, {});
    expect(() => idle.subscribeCommunityMembers()).toThrow("community chat not connected");
    expect(() => idle.subscribeChannelMetadata("x")).not.toThrow();
  });

  it("fetches one profile: the newest content at EOSE, none at the time limit or without a socket", async () => {
    const { client, ws } = await connected();
    const older = relayEvent(0, [], '{"name":"old"}');
    const newer = finalizeEvent({ kind: 0, tags: [], content: '{"name":"new"}', created_at: 1_700_000_100 }, PEER_SECRET);
    const found = client.fetchProfile(PEER_KEY.toUpperCase());
    const [, id, filter] = ws.frames("REQ").at(-1) as [string, string, unknown];
    expect([id, filter]).toEqual(["platform-profile-one:1", { kinds: [0], authors: [PEER_KEY], limit: 1 }]);
    ws.receive(["EVENT", id, JSON.parse(JSON.stringify(newer))]);
    ws.receive(["EVENT", id, older]);
    ws.receive(["EOSE", id]);
    await expect(found).resolves.toBe('{"name":"new"}');
    expect(ws.sent.at(-1)).toEqual(["CLOSE", id]);

    const silent = client.fetchProfile(PEER_KEY, 1_000);
    await vi.advanceTimersByTimeAsync(1_000);
    await expect(silent).resolves.toBeNull();
    expect(ws.sent.at(-1)).toEqual(["CLOSE", "platform-profile-one:2"]);
    await expect(new RelayClient(RELAY_URL, signer, {}).fetchProfile(PEER_KEY)).resolves.toBeNull();
  });
});

describe("incoming frames", () => {
  async function deliver(events: unknown[], subscription = "platform-messages:general") {
    const setup = await connected();
    setup.calls.length = 0;
    setup.ws.sent = [];
    for (const event of events) setup.ws.receive(["EVENT", subscription, event]);
    return setup;
  }

  it.each<[string, RelayEvent, Call[], string?]>([
    [
      "a chat message: its author as member, the channel's metadata, then the message",
      relayEvent(9, [["h", "general"]], "hi"),
      [
        ["onMember", "general", PEER_KEY],
        ["onMessage", expect.objectContaining({ channelId: "general", pubkey: PEER_KEY, content: "hi", tags: [["h", "general"]] })],
      ],
    ],
    [
      "group metadata: the channel, then each member",
      relayEvent(39000, [["d", "g1"], ["name", "News"], ["p", OWN_KEY.toUpperCase()], ["p", PEER_KEY]]),
      [
        ["onChannel", { id: "g1", name: "News" }],
        ["onMember", "g1", OWN_KEY],
        ["onMember", "g1", PEER_KEY],
      ],
    ],
    ["a group creation", relayEvent(9007, [["h", "g1"], ["name", "News"]]), [["onChannel", { id: "g1", name: "News", visibility: "open", channelType: "group", createdBy: PEER_KEY }]]],
    ["a member list", relayEvent(39002, [["h", "g1"], ["p", PEER_KEY]]), [["onMember", "g1", PEER_KEY]]],
    [
      "a member-add",
      relayEvent(9000, [["h", "g1"], ["p", PEER_KEY.toUpperCase()]]),
      [
        ["onMember", "g1", PEER_KEY],
        ["onCommunityMember", PEER_KEY],
      ],
    ],
    ["a profile", relayEvent(0, [], '{"name":"Bo"}'), [["onProfile", PEER_KEY, '{"name":"Bo"}']]],
    ["a live presence naming someone else", relayEvent(20001, [["p", OWN_KEY]], "away"), [["onPresence", { pubkey: PEER_KEY, status: "away" }]]],
    [
      "a live presence on the snapshot subscription",
      relayEvent(20001, [["p", OWN_KEY]], "away"),
      [["onPresence", { pubkey: OWN_KEY, status: "away" }]],
      "platform-presence-snapshot",
    ],
    [
      "an agent token",
      relayEvent(20009, [["h", "general"]], "tok"),
      [["onAgentToken", { agentPubkey: PEER_KEY, channelId: "general", authorLabel: "Agent", token: "tok" }]],
    ],
    ["an agent token without content", relayEvent(20009, [["h", "general"]], ""), []],
    [
      "a reaction",
      relayEvent(7, [["e", "m1"], ["h", "general"]], ""),
      [["onReaction", expect.objectContaining({ channelId: "general", targetEventId: "m1", content: "+", pubkey: PEER_KEY })]],
    ],
    [
      "an edit",
      relayEvent(40003, [["h", "general"], ["e", "m1"]], "new text"),
      [["onMessageEdit", expect.objectContaining({ channelId: "general", targetId: "m1", content: "new text", createdAt: 1_700_000_000 })]],
    ],
    // The owner withdraws only a reaction of the deletion's author.
    ["a deletion, with its author", relayEvent(5, [["e", "r1"], ["h", "general"]]), [["onReactionDeleted", "r1", "general", PEER_KEY]]],
    ["a deletion without channel", relayEvent(5, [["e", "r1"]]), [["onReactionDeleted", "r1", undefined, PEER_KEY]]],
  ])("%s", async (_name, event, expected, subscription) => {
    const { calls } = await deliver([event], subscription);
    expect(calls).toEqual(expected);
  });

  it("drops a tampered event and gives a placeholder for an unreadable message", async () => {
    const good = relayEvent(9, [["h", "general"]], "hi");
    const { calls } = await deliver([
      { ...good, content: "changed" },
      { ...good, sig: good.sig.replace(/^./, good.sig[0] === "0" ? "1" : "0") },
      { ...good, id: good.id.replace(/^./, good.id[0] === "0" ? "1" : "0") },
      { kind: 9, tags: [["h", "general"]], created_at: 42 },
      { kind: 9, id: "abc", content: 7, tags: [["h", "general"]], created_at: 43 },
    ]);
    expect(calls).toEqual([
      ["onMessage", { id: "unreadable-general-42", channelId: "general", pubkey: "", content: "", createdAt: 42, tags: [], unreadable: true }],
      ["onMessage", { id: "abc", channelId: "general", pubkey: "", content: "", createdAt: 43, tags: [], unreadable: true }],
    ]);
  });

  it("asks for a channel's metadata once per connection after a membership notice, and closes it at its EOSE", async () => {
    const first = relayEvent(44100, [["h", "g1"], ["p", OWN_KEY]]);
    const second = relayEvent(44100, [["h", "g1"], ["p", PEER_KEY]]);
    const { ws, calls } = await deliver([first, second], "platform-membership");
    expect(calls).toEqual([
      ["onMember", "g1", OWN_KEY],
      ["onCommunityMember", OWN_KEY],
      ["onMember", "g1", PEER_KEY],
      ["onCommunityMember", PEER_KEY],
    ]);
    expect(ws.sent.map((f) => JSON.stringify(f))).toEqual([
      '["REQ","platform-channel-meta:g1",{"kinds":[39000,39002],"#d":["g1"],"limit":2}]',
    ]);
    ws.receive(["EOSE", "platform-channel-meta:g1"]);
    expect(ws.sent.at(-1)).toEqual(["CLOSE", "platform-channel-meta:g1"]);
  });

  it("hands over the end of the stored events, CLOSED and NOTICE frames, and ignores other frames", async () => {
    const { ws, calls } = await deliver([]);
    ws.receive(["EOSE", "platform-membership"]);
    ws.receive(["EOSE", "platform-community-members"]);
    ws.receive(["NOTICE"]);
    ws.receive(["CLOSED", "platform-inbox:x"]);
    ws.receive(["COUNT", "x", { count: 1 }]);
    expect(calls).toEqual([
      ["onMembersEose"],
      ["onCommunityMembersEose"],
      ["onNotice", ""],
      ["onSubscriptionClosed", "platform-inbox:x", ""],
    ]);
  });

  it("drops a frame it cannot read or handle, says why without its content, and keeps the connection", async () => {
    let fail = true;
    const { calls, handlers } = recorder();
    const { ws } = await connected({
      onConnectionState: handlers.onConnectionState,
      onFrameDropped: handlers.onFrameDropped,
      onMessage: handlers.onMessage,
      onNotice: (text) => {
        if (fail) throw new Error(`handler broke on ${text}`);
        calls.push(["onNotice", text]);
      },
    });
    calls.length = 0;
    ws.receive("this is not json");
    ws.receiveData(new Blob([new Uint8Array([1, 2, 3])]));
    ws.receiveData(new Uint8Array([1, 2]).buffer);
    ws.receive('{"secret":"x"}');
    ws.receive("[7]");
    ws.receive(["NOTICE", "one"]);
    fail = false;
    ws.receive(["NOTICE", "two"]);
    expect(calls).toEqual([
      ["onFrameDropped", "not JSON (16 characters)"],
      ["onFrameDropped", "a binary frame (3 bytes)"],
      ["onFrameDropped", "a binary frame (2 bytes)"],
      ["onFrameDropped", "not a relay message (14 characters)"],
      ["onFrameDropped", "not a relay message (3 characters)"],
      ["onFrameDropped", "its handling failed: handler broke on one"],
      ["onNotice", "two"],
    ]);
    expect(ws.readyState).toBe(1);
    // Still logged in and subscribed: a message of the open listing still arrives.
    ws.receive(["EVENT", "platform-channels", relayEvent(9, [["h", "general"]], "after the bad ones")]);
    await flush();
    expect(calls.at(-1)?.[0]).toBe("onMessage");
  });
});

// Each case here signs and checks several hundred events in plain JavaScript (a few seconds alone);
// beside the other suites on a loaded two-core machine that runs far past the default limit.
describe("the channel listing past one page", { timeout: 120_000 }, () => {
  type Filter = { kinds: number[]; until?: number; limit: number };
  const BASE = 1_700_000_000;

  /** Answers a listing request as a relay does: newest first, a tie by the lower id, at most `limit`. */
  function answerListing(ws: FakeSocket, stored: RelayEvent[], request: unknown[]): number {
    const [, id, filter] = request as [string, string, Filter];
    const matched = stored
      .filter((e) => filter.kinds.includes(e.kind) && (filter.until === undefined || e.created_at <= filter.until))
      .sort((a, b) => b.created_at - a.created_at || (a.id < b.id ? -1 : 1))
      .slice(0, filter.limit);
    for (const event of matched) ws.receive(["EVENT", id, event]);
    ws.receive(["EOSE", id]);
    return matched.length;
  }

  /** Metadata and member-list events of `channels` channels, `perSecond` events to a second. */
  function listingEvents(channels: number, perSecond: number): RelayEvent[] {
    const events: RelayEvent[] = [];
    for (let i = 0; i < channels; i += 1) {
      for (const [kind, tags] of [
        [39000, [["d", `ch-${i}`], ["name", `channel ${i}`]]],
        [39002, [["d", `ch-${i}`], ["p", PEER_KEY]]],
      ] as const) {
        const created_at = BASE + Math.floor(events.length / perSecond);
        const event = finalizeEvent({ kind, tags: tags.map((t) => [...t]), content: "", created_at }, PEER_SECRET);
        events.push(JSON.parse(JSON.stringify(event)) as RelayEvent);
      }
    }
    return events;
  }

  /** A client whose owner asks for the open channel's history and two inboxes when the listing ends. */
  async function listingClient() {
    const calls: Call[] = [];
    const owner: { client?: RelayClient } = {};
    const handlers = new Proxy({} as RelayClientHandlers, {
      get:
        (_target, name) =>
        (...args: unknown[]) => {
          calls.push([String(name), ...args]);
          if (name === "onChannelsEose") {
            owner.client!.subscribeMessages("ch-0");
            owner.client!.syncInboxSubscriptions(["ch-0", "ch-1"]);
          }
        },
    });
    const { client, ws } = await connected(handlers);
    owner.client = client;
    const listing = ws.frames("REQ").at(-1)!;
    expect(JSON.stringify(listing)).toBe('["REQ","platform-channels",{"kinds":[39000,9007,39002],"limit":500}]');
    ws.sent.length = 0;
    return { ws, calls, listing };
  }

  const requests = (ws: FakeSocket) => ws.frames("REQ");

  it("asks for the older events while a page comes back full, skips the repeats, and does not hold back the open channel's history", async () => {
    // 700 events, three to a second, so the first page of 500 ends inside a second.
    const stored = listingEvents(350, 3);
    const { ws, calls, listing } = await listingClient();
    expect(answerListing(ws, stored, listing)).toBe(500);
    // The open channel's history first, then the older page, then the inboxes.
    expect(requests(ws).map((f) => f[1])).toEqual(["platform-messages:ch-0", "platform-channels-older", "platform-inbox:ch-0", "platform-inbox:ch-1"]);
    const oldestSeen = stored[stored.length - 500]!.created_at;
    const older = requests(ws)[1]!;
    expect(older[2]).toEqual({ kinds: [39000, 9007, 39002], until: oldestSeen, limit: 500 });
    ws.sent.length = 0;
    // The page repeats events of the second it was asked from; it is short, so the listing is done.
    expect(answerListing(ws, stored, older)).toBeGreaterThan(200);
    expect(ws.sent).toEqual([["CLOSE", "platform-channels-older"]]);
    const channels = calls.filter((c) => c[0] === "onChannel").map((c) => (c[1] as { id: string }).id);
    expect(new Set(channels).size).toBe(350);
    expect(channels).toHaveLength(350);
    expect(calls.filter((c) => c[0] === "onMember")).toHaveLength(350);
    expect(calls.filter((c) => c[0] === "onChannelsEose")).toHaveLength(1);
  });

  it("ends when full pages stay in one second: the next page is asked below it", async () => {
    // 502 events of one second: a relay cannot page within it, the two past its limit are out of reach.
    const stored = listingEvents(251, 1_000);
    const { ws, listing } = await listingClient();
    const untils: unknown[] = [];
    let request: unknown[] | undefined = listing;
    while (request !== undefined && untils.length < 5) {
      ws.sent.length = 0;
      answerListing(ws, stored, request);
      request = requests(ws).find((f) => f[1] === "platform-channels-older");
      if (request) untils.push((request[2] as Filter).until);
    }
    expect(untils).toEqual([BASE, BASE - 1]);
  });
});

describe("signature checks that finish later (workers)", () => {
  /** A pool whose checks the test settles, in any order it likes. */
  function heldPool() {
    const held: { event: RelayEvent; settle(valid: boolean): void }[] = [];
    const pool: VerifierPool = {
      verify: (event) => new Promise<boolean>((resolve) => held.push({ event, settle: resolve })),
    };
    const settle = async (content: string, valid = true) => {
      const index = held.findIndex((h) => h.event.content === content);
      if (index < 0) throw new Error(`no check waits for "${content}"`);
      held.splice(index, 1)[0]!.settle(valid);
      await flush();
    };
    return { pool, held, settle };
  }

  afterEach(() => setVerifierPool(undefined));

  const messages = (calls: Call[]) =>
    calls.map((c) => (c[0] === "onMessage" ? `message ${(c[1] as { content: string }).content}` : c.slice(0, 2).join(" ")));

  it("hands frames over in arrival order: a slow check holds back the events, EOSE, OK and CLOSED after it", async () => {
    const { client, ws, calls } = await connected();
    const checks = heldPool();
    setVerifierPool(checks.pool);
    calls.length = 0;
    const sent = client.sendMessage("general", "mine");
    await flush();
    const own = ws.frames("EVENT").at(-1)![1] as RelayEvent;
    const sub = "platform-messages:general";
    ws.receive(["EVENT", sub, relayEvent(9, [["h", "general"]], "slow")]);
    ws.receive(["EVENT", sub, relayEvent(9, [["h", "general"]], "forged")]);
    ws.receive(["EVENT", sub, { kind: 9, tags: [["h", "general"]], created_at: 42 }]);
    ws.receive(["EVENT", sub, relayEvent(9, [["h", "general"]], "fast")]);
    ws.receive(["EOSE", sub]);
    ws.receive(["OK", own.id, true, ""]);
    ws.receive(["CLOSED", "platform-inbox:x", "closed: bye"]);
    let outcome = "";
    void sent.then(() => (outcome = "sent"));

    await checks.settle("fast");
    await checks.settle("forged", false);
    expect(calls).toEqual([]);
    expect(outcome).toBe("");

    await checks.settle("slow");
    expect(messages(calls.filter((c) => c[0] !== "onMember"))).toEqual([
      "message slow",
      "message ",
      "message fast",
      "onMessagesEose general",
      "onSubscriptionClosed platform-inbox:x",
    ]);
    expect(outcome).toBe("sent");
    // Handled as it comes once nothing waits.
    calls.length = 0;
    ws.receive(["NOTICE", "now"]);
    expect(calls).toEqual([["onNotice", "now"]]);
  });

  it("checks an event that comes on two subscriptions while its check runs once, and remembers it", async () => {
    const { ws, calls } = await connected();
    const checks = heldPool();
    setVerifierPool(checks.pool);
    calls.length = 0;
    const event = relayEvent(9, [["h", "general"]], "twice");
    ws.receive(["EVENT", "platform-messages:general", event]);
    ws.receive(["EVENT", "platform-inbox:general", { ...event }]);
    // A copy with the same id and signature but other content is checked on its own, and fails.
    ws.receive(["EVENT", "platform-inbox:general", { ...event, content: "changed" }]);
    expect(checks.held.map((h) => h.event.content)).toEqual(["twice", "changed"]);
    await checks.settle("changed", false);
    await checks.settle("twice");
    expect(messages(calls.filter((c) => c[0] === "onMessage"))).toEqual(["message twice", "message twice"]);
    ws.receive(["EVENT", "platform-messages:general", { ...event }]);
    expect(checks.held).toEqual([]);
    expect(messages(calls.filter((c) => c[0] === "onMessage"))).toHaveLength(3);
  });

  it("reports a drop after the events before it, and hands over nothing after disconnect", async () => {
    const first = await connected();
    const checks = heldPool();
    setVerifierPool(checks.pool);
    first.calls.length = 0;
    first.ws.receive(["EVENT", "platform-messages:general", relayEvent(9, [["h", "general"]], "before drop")]);
    first.ws.drop();
    expect(first.calls).toEqual([]);
    await checks.settle("before drop");
    expect(messages(first.calls.filter((c) => c[0] !== "onMember"))).toEqual([
      "message before drop",
      "onConnectionState disconnected",
    ]);

    const second = await connected();
    second.calls.length = 0;
    second.ws.receive(["EVENT", "platform-messages:general", relayEvent(9, [["h", "general"]], "after")]);
    second.ws.receive(["EOSE", "platform-messages:general"]);
    second.client.disconnect();
    await checks.settle("after");
    expect(second.calls).toEqual([["onConnectionState", "disconnected"]]);
  });
});

describe("isRelayConnecting", () => {
  it.each([
    ["connecting", true],
    ["authenticating", true],
    ["connected", false],
    ["disconnected", false],
    ["error", false],
  ])("%s gives %s", (state, expected) => {
    expect(isRelayConnecting(state)).toBe(expected);
  });
});
