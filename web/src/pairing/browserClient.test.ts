// The browser pairing client on a scripted relay socket with fake timers, against a phone written
// with nostr-tools.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";
import { finalizeEvent, generateSecretKey, getPublicKey, verifyEvent, type Event } from "nostr-tools/pure";
import { decrypt, encrypt, getConversationKey } from "nostr-tools/nip44";
import {
  AUTH_CHALLENGE_MS,
  AUTH_OK_MS,
  BrowserPairingClient,
  EOSE_MS,
  SESSION_MS,
  SOCKET_OPEN_MS,
  localhostRefusalText,
  type PairingEventName,
  type PairingSocket,
} from "./browserClient";
import { deriveSasKey, deriveSessionId, formatSasCode, sasNumber, sharedSecretX, transcriptHash } from "./derivations";
import { parsePairingUri, type ParsedPairingUri } from "./links";
import { pairRelayFallback, relayInfoUrl } from "./relayDiscovery";

const COMMUNITY = "wss://community.example";
const PAIR_RELAY = "wss://pair.example/relay";
const PAYLOAD = JSON.stringify({ relayUrl: "https://community.example", hostOrigin: "https://community.example", pubkey: "ab", nsec: "nsec1x" });

class ScriptedSocket implements PairingSocket {
  readyState = 0;
  sent: string[] = [];
  closed = false;
  onopen: PairingSocket["onopen"] = null;
  onmessage: PairingSocket["onmessage"] = null;
  onerror: PairingSocket["onerror"] = null;
  onclose: PairingSocket["onclose"] = null;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(data);
  }
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  receive(frame: unknown) {
    this.onmessage?.({ data: typeof frame === "string" ? frame : JSON.stringify(frame) });
  }
  drop() {
    this.readyState = 3;
    this.onclose?.({});
  }
  frames(): unknown[][] {
    return this.sent.map((text) => JSON.parse(text) as unknown[]);
  }
  /** The events this socket published. */
  published(): Event[] {
    return this.frames().filter((f) => f[0] === "EVENT").map((f) => f[1] as Event);
  }
}

type Info = Record<string, unknown> | string | Error | (() => Promise<string>);

function setup(info: Info = { pairing_relay_url: PAIR_RELAY }) {
  const sockets: ScriptedSocket[] = [];
  const fetches: { url: string; accept: string | null }[] = [];
  const client = new BrowserPairingClient({
    socketFactory: (url) => {
      const socket = new ScriptedSocket(url);
      sockets.push(socket);
      return socket;
    },
    fetchImpl: async (url, init) => {
      fetches.push({ url, accept: new Headers(init?.headers).get("accept") });
      if (info instanceof Error) throw info;
      const body = typeof info === "function" ? await info() : typeof info === "string" ? info : JSON.stringify(info);
      return { text: async () => body } as Response;
    },
  });
  const events: [PairingEventName, unknown][] = [];
  for (const name of ["pairing-sas-received", "pairing-complete", "pairing-aborted", "pairing-error"] as const) {
    client.on(name, (payload) => events.push([name, payload]));
  }
  return { client, sockets, fetches, events };
}

type Harness = ReturnType<typeof setup>;

/** A phone that read the link: its own key, and the pairing messages it seals and opens. */
function phoneFor(qr: ParsedPairingUri, secretKey: Uint8Array = generateSecretKey()) {
  const pubkey = getPublicKey(secretKey);
  const conversation = getConversationKey(secretKey, qr.sourcePubkey);
  const secret = hexToBytes(qr.sessionSecret);
  const sessionId = deriveSessionId(secret);
  const sasKey = deriveSasKey(sharedSecretX(secretKey, qr.sourcePubkey), secret);
  return {
    pubkey,
    sas: formatSasCode(sasNumber(sasKey)),
    transcript: bytesToHex(transcriptHash(secret, sessionId, qr.sourcePubkey, pubkey, sasKey)),
    seal(body: unknown, { tags, content }: { tags?: string[][]; content?: string } = {}): Event {
      return finalizeEvent(
        {
          kind: 24134,
          created_at: Math.floor(Date.now() / 1000),
          tags: tags ?? [["p", qr.sourcePubkey]],
          content: content ?? encrypt(JSON.stringify(body), conversation),
        },
        secretKey,
      );
    },
    offer(fields: Record<string, unknown> = {}, options: { tags?: string[][] } = {}): Event {
      return this.seal({ type: "offer", session_id: bytesToHex(sessionId), version: 1, ...fields }, options);
    },
    open(event: Event): Record<string, unknown> {
      return JSON.parse(decrypt(event.content, conversation)) as Record<string, unknown>;
    },
  };
}

const deliver = (socket: ScriptedSocket, event: unknown) => socket.receive(["EVENT", "pair", event]);

async function startSession(h: Harness) {
  const link = await h.client.start(COMMUNITY, PAYLOAD);
  const qr = parsePairingUri(link);
  if (!qr) throw new Error(`not a pairing link: ${link}`);
  return { link, qr };
}

/** A session whose subscription is in place (no login asked), and the phone. */
async function liveSession(h: Harness = setup()) {
  const { link, qr } = await startSession(h);
  const socket = h.sockets[0] as ScriptedSocket;
  socket.open();
  await vi.advanceTimersByTimeAsync(AUTH_CHALLENGE_MS);
  socket.receive(["EOSE", "pair"]);
  await vi.advanceTimersByTimeAsync(0);
  return { ...h, link, qr, socket, phone: phoneFor(qr) };
}

type Live = Awaited<ReturnType<typeof liveSession>>;

/** A live session whose phone has offered: the code is on screen. */
async function offered(h: Harness = setup()) {
  const live = await liveSession(h);
  deliver(live.socket, live.phone.offer());
  return live;
}

/** The codes were confirmed: the confirmation and the credentials went out. */
async function confirmed(h: Harness = setup()) {
  const live = await offered(h);
  live.client.confirmSas();
  return live;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("relay discovery", () => {
  test.each([
    [{ pairing_relay_url: "ws://pair.example:7000" }, "ws://pair.example:7000"],
    [{ pairing_relay_url: "  wss://pair.example/relay  " }, PAIR_RELAY],
    [{ pairing_relay_url: "https://pair.example" }, "wss://community.example/pair"],
    [{ supported_nips: [1, 42] }, "wss://community.example/pair"],
    ["<html>not json</html>", "wss://community.example/pair"],
    [new TypeError("Failed to fetch"), "wss://community.example/pair"],
  ])("document %j: the session's socket and link use %s", async (info, relay) => {
    const h = setup(info);
    const { qr } = await startSession(h);
    expect(h.fetches).toEqual([{ url: "https://community.example", accept: "application/nostr+json" }]);
    expect(h.sockets.map((s) => s.url)).toEqual([relay]);
    expect(qr.relays).toEqual([relay]);
  });

  test.each([
    ["wss://community.example/", "https://community.example"],
    [" ws://10.0.0.5:3000 ", "http://10.0.0.5:3000"],
    ["https://community.example/x", "https://community.example/x"],
    ["community.example", "https://community.example"],
  ])("the information of %j is asked at %s", (relay, url) => {
    expect(relayInfoUrl(relay)).toBe(url);
  });

  test.each([
    ["wss://community.example/some/path?q=1#f", "wss://community.example/pair"],
    ["ws://10.0.0.5:3000", "ws://10.0.0.5:3000/pair"],
    ["not a url/", "not a url/pair"],
    ["not a url/PAIR/", "not a url/pair"],
    ["  ", "wss://127.0.0.1:3000/pair"],
  ])("without a pairing relay, %j pairs on %s", (relay, fallback) => {
    expect(pairRelayFallback(relay)).toBe(fallback);
  });
});

describe("start", () => {
  test.each([["ws://127.0.0.1:7000"], ["wss://localhost/pair"], ["ws://[::1]:7000"]])(
    "a pairing relay on this computer (%s) is refused and no socket is made",
    async (relay) => {
      const h = setup({ pairing_relay_url: relay });
      await expect(h.client.start(COMMUNITY, PAYLOAD)).rejects.toThrow(localhostRefusalText());
      expect(localhostRefusalText()).toMatch(/^Pairing QR would point at this computer's localhost\. The phone cannot reach it\. Start Vite with VITE_TENANT_URL=wss:\/\/.*\.$/);
      await vi.advanceTimersByTimeAsync(SESSION_MS);
      expect(h.sockets).toEqual([]);
      expect(h.events).toEqual([]);
    },
  );

  test("a start overtaken by another fails as superseded; the later one runs", async () => {
    let release: (body: string) => void = () => {};
    let calls = 0;
    const h = setup(() => (++calls === 1 ? new Promise<string>((resolve) => (release = resolve)) : Promise.resolve("{}")));
    const first = h.client.start(COMMUNITY, PAYLOAD);
    const second = await h.client.start(COMMUNITY, PAYLOAD);
    release(JSON.stringify({ pairing_relay_url: PAIR_RELAY }));
    await expect(first).rejects.toThrow("Pairing session was superseded");
    expect(parsePairingUri(second)?.relays).toEqual(["wss://community.example/pair"]);
    expect(h.sockets.map((s) => s.url)).toEqual(["wss://community.example/pair"]);
  });

  test("every session has fresh keys and secret", async () => {
    const h = setup();
    const a = await startSession(h);
    const b = await startSession(h);
    expect(a.qr.sourcePubkey).not.toBe(b.qr.sourcePubkey);
    expect(a.qr.sessionSecret).not.toBe(b.qr.sessionSecret);
    expect(h.sockets[0]?.closed).toBe(true);
  });
});

describe("the socket steps", () => {
  test("without a challenge the client subscribes unauthenticated; queued frames follow the end of stored events in order", async () => {
    const h = setup();
    const { qr } = await startSession(h);
    const socket = h.sockets[0] as ScriptedSocket;
    const queued = [1, 2].map((n) => finalizeEvent({ kind: 1, content: `queued ${n}`, tags: [], created_at: n }, generateSecretKey()));
    queued.forEach((e) => h.client.sendEvent(e));
    socket.open();
    await vi.advanceTimersByTimeAsync(AUTH_CHALLENGE_MS - 1);
    expect(socket.sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(socket.frames()).toEqual([["REQ", "pair", { kinds: [24134], "#p": [qr.sourcePubkey] }]]);
    socket.receive(["EOSE", "other"]);
    expect(socket.sent).toHaveLength(1);
    socket.receive(["EOSE", "pair"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.frames().slice(1)).toEqual(queued.map((e) => ["EVENT", JSON.parse(JSON.stringify(e))]));
    expect(h.events).toEqual([]);
  });

  test("a challenge is answered with a login signed by the session key", async () => {
    const h = setup();
    const { qr } = await startSession(h);
    const socket = h.sockets[0] as ScriptedSocket;
    socket.open();
    socket.receive(["NOTICE", "hello"]);
    socket.receive(["AUTH", "challenge-1"]);
    await vi.advanceTimersByTimeAsync(0);
    const [[type, login]] = socket.frames() as [[string, Event]];
    expect(type).toBe("AUTH");
    expect(verifyEvent(login)).toBe(true);
    expect(login).toMatchObject({ kind: 22242, content: "", pubkey: qr.sourcePubkey, tags: [["relay", PAIR_RELAY], ["challenge", "challenge-1"]] });
    socket.receive(["OK", "another id", true, ""]);
    expect(socket.sent).toHaveLength(1);
    socket.receive(["OK", login.id, true, ""]);
    await vi.advanceTimersByTimeAsync(0);
    expect(socket.frames()[1]?.[0]).toBe("REQ");
  });

  const openFailures: [string, (s: ScriptedSocket) => void, string][] = [
    ["the socket never opens", () => {}, "WebSocket connection timeout"],
    ["the socket fails", (s) => s.onerror?.({}), "WebSocket connection failed"],
    ["the socket closes before opening", (s) => s.drop(), "WebSocket connection failed"],
  ];
  test.each(openFailures)("%s: %s", async (_name, act, message) => {
    const h = setup();
    await startSession(h);
    const socket = h.sockets[0] as ScriptedSocket;
    act(socket);
    await vi.advanceTimersByTimeAsync(SOCKET_OPEN_MS);
    expect(h.events).toEqual([["pairing-error", { message }]]);
    expect(socket.closed).toBe(true);
  });

  test("a socket that cannot be made fails the session", async () => {
    const client = new BrowserPairingClient({
      socketFactory: () => {
        throw new SyntaxError("The URL is invalid");
      },
      fetchImpl: async () => ({ text: async () => "{}" }) as Response,
    });
    const errors: unknown[] = [];
    client.on("pairing-error", (p) => errors.push(p));
    await client.start(COMMUNITY, PAYLOAD);
    await vi.advanceTimersByTimeAsync(0);
    expect(errors).toEqual([{ message: "WebSocket connection failed" }]);
  });

  const loginFailures: [string, (s: ScriptedSocket, loginId: string) => void, number, string][] = [
    ["refused with a reason", (s, id) => s.receive(["OK", id, false, "blocked"]), 0, "auth rejected: blocked"],
    ["refused without one", (s, id) => s.receive(["OK", id, false]), 0, "auth rejected: auth rejected"],
    ["never answered", () => {}, AUTH_OK_MS, "timeout waiting for auth OK"],
    ["closed meanwhile", (s) => s.drop(), 0, "relay closed during auth"],
  ];
  test.each(loginFailures)("a login %s fails the session", async (_name, act, wait, message) => {
    const h = setup();
    await startSession(h);
    const socket = h.sockets[0] as ScriptedSocket;
    socket.open();
    socket.receive(["AUTH", "c"]);
    await vi.advanceTimersByTimeAsync(0);
    act(socket, (socket.frames()[0]?.[1] as Event).id);
    await vi.advanceTimersByTimeAsync(wait);
    expect(h.events).toEqual([["pairing-error", { message }]]);
    expect(socket.frames().some((f) => f[0] === "REQ")).toBe(false);
  });

  test("closed while waiting for the challenge, or no end of stored events in time", async () => {
    const a = setup();
    await startSession(a);
    a.sockets[0]?.open();
    a.sockets[0]?.drop();
    await vi.advanceTimersByTimeAsync(0);
    expect(a.events).toEqual([["pairing-error", { message: "relay closed during auth" }]]);

    const b = setup();
    await startSession(b);
    b.sockets[0]?.open();
    await vi.advanceTimersByTimeAsync(AUTH_CHALLENGE_MS + EOSE_MS - 1);
    expect(b.events).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(b.events).toEqual([["pairing-error", { message: "timeout waiting for EOSE" }]]);
  });

  test("the session ends after 130 s, or when the relay goes away", async () => {
    const a = await liveSession();
    await vi.advanceTimersByTimeAsync(SESSION_MS - 1);
    expect(a.events).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(a.events).toEqual([["pairing-error", { message: "Session timed out" }]]);
    expect(a.socket.closed).toBe(true);

    const b = await liveSession();
    b.socket.drop();
    await vi.advanceTimersByTimeAsync(SESSION_MS);
    expect(b.events).toEqual([["pairing-error", { message: "Lost connection to pairing relay." }]]);
  });

  test("frames before the subscription is in place are not pairing messages", async () => {
    const h = setup();
    const { qr } = await startSession(h);
    const socket = h.sockets[0] as ScriptedSocket;
    socket.open();
    deliver(socket, phoneFor(qr).offer());
    await vi.advanceTimersByTimeAsync(AUTH_CHALLENGE_MS);
    socket.receive(["EOSE", "pair"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.events).toEqual([]);
  });
});

describe("the pairing messages", () => {
  test("a phone pairs: the same code, the transcript and the credentials, then complete", async () => {
    const s = await offered();
    expect(s.events).toEqual([["pairing-sas-received", { sas: s.phone.sas }]]);
    expect(s.phone.sas).toMatch(/^\d{6}$/);
    s.client.confirmSas();
    const [confirm, payload] = s.socket.published();
    expect(confirm?.tags).toEqual([["p", s.phone.pubkey]]);
    expect(s.phone.open(confirm as Event)).toEqual({ type: "sas-confirm", transcript_hash: s.phone.transcript });
    expect(s.phone.open(payload as Event)).toEqual({ type: "payload", payload_type: "custom", payload: PAYLOAD });
    expect(() => s.client.confirmSas()).toThrow("no active pairing session");
    deliver(s.socket, s.phone.seal({ type: "complete", success: true }));
    expect(s.events.slice(1)).toEqual([["pairing-complete", {}]]);
    expect(s.socket.closed).toBe(true);
  });

  test("an offer with the session id in upper case, or without version, is taken", async () => {
    const s = await liveSession();
    const sessionId = bytesToHex(deriveSessionId(hexToBytes(s.qr.sessionSecret)));
    deliver(s.socket, s.phone.seal({ type: "offer", session_id: ` ${sessionId.toUpperCase()} ` }));
    expect(s.events).toEqual([["pairing-sas-received", { sas: s.phone.sas }]]);
  });

  test.each([
    [{ version: 2 }, "unsupported pairing version 2"],
    [{ session_id: "00".repeat(32) }, "pairing session id mismatch"],
    [{ session_id: "not hex" }, "pairing session id mismatch"],
    [{ session_id: 7 }, "pairing session id mismatch"],
  ])("an offer with %j fails the session: %s", async (fields, message) => {
    const s = await liveSession();
    deliver(s.socket, s.phone.offer(fields));
    expect(s.events).toEqual([["pairing-error", { message }]]);
    expect(s.socket.closed).toBe(true);
  });

  test("a second offer is ignored; the first phone stays the peer", async () => {
    const s = await offered();
    const other = phoneFor(s.qr);
    deliver(s.socket, other.offer());
    deliver(s.socket, s.phone.offer());
    expect(s.events).toEqual([["pairing-sas-received", { sas: s.phone.sas }]]);
  });

  test("confirmSas before the offer fails and sends nothing", async () => {
    const s = await liveSession();
    expect(() => s.client.confirmSas()).toThrow("no SAS to confirm");
    expect(s.socket.published()).toEqual([]);
    const idle = new BrowserPairingClient();
    expect(() => idle.confirmSas()).toThrow("no active pairing session");
  });

  test.each([
    [{ success: false }, "Mobile device reported failure importing credentials"],
    [{ success: "yes" }, "Pairing did not complete"],
    [{}, "Pairing did not complete"],
  ])("complete with %j: %s", async (fields, message) => {
    const s = await confirmed();
    deliver(s.socket, s.phone.seal({ type: "complete", ...fields }));
    expect(s.events.slice(1)).toEqual([["pairing-error", { message }]]);
    expect(s.socket.closed).toBe(true);
  });

  test("the phone aborts with its reason as sent", async () => {
    const s = await offered();
    deliver(s.socket, s.phone.seal({ type: "abort", reason: "sas_mismatch" }));
    expect(s.events.slice(1)).toEqual([["pairing-aborted", { reason: "sas_mismatch" }]]);
    expect(s.socket.closed).toBe(true);
  });

  test("cancel before the offer sends nothing; after it, the phone hears user_denied", async () => {
    const a = await liveSession();
    a.client.cancel();
    expect(a.socket.published()).toEqual([]);
    expect(a.socket.closed).toBe(true);

    const b = await offered();
    b.client.cancel();
    const [abort] = b.socket.published();
    expect(b.phone.open(abort as Event)).toEqual({ type: "abort", reason: "user_denied" });
    expect(b.socket.closed).toBe(true);
    b.socket.drop();
    await vi.advanceTimersByTimeAsync(SESSION_MS);
    expect(b.events).toEqual([["pairing-sas-received", { sas: b.phone.sas }]]);
  });

  test("stop is silent, and nothing of the stopped session counts", async () => {
    const s = await offered();
    s.client.stop();
    deliver(s.socket, s.phone.seal({ type: "abort", reason: "timeout" }));
    s.socket.drop();
    await vi.advanceTimersByTimeAsync(SESSION_MS);
    expect(s.events).toHaveLength(1);
    expect(() => s.client.confirmSas()).toThrow("no active pairing session");
  });

  test("frames that are not events of the subscription are ignored", async () => {
    const s = await liveSession();
    const offer = s.phone.offer();
    for (const frame of ["not json", '{"an":"object"}', JSON.stringify(["EVENT", "other", offer]), JSON.stringify(["NOTICE", "x"])]) {
      s.socket.receive(frame);
    }
    deliver(s.socket, { ...offer, kind: 1 });
    deliver(s.socket, null);
    expect(s.events).toEqual([]);
    deliver(s.socket, offer);
    expect(s.events).toEqual([["pairing-sas-received", { sas: s.phone.sas }]]);
  });
});

// Events anyone could put on the relay: they must leave the session as it was.
describe("forged events change nothing", () => {
  type Stage = "waiting" | "confirming" | "payload";
  const stranger = () => generateSecretKey();
  const cases: [string, Stage, (s: Live) => unknown][] = [
    ["an offer with a bad signature", "waiting", (s) => {
      const offer = s.phone.offer();
      return { ...offer, sig: offer.sig.replace(/^./, (c) => (c === "0" ? "1" : "0")) };
    }],
    ["an offer whose content was swapped under its id and signature", "waiting", (s) => ({ ...s.phone.offer(), content: s.phone.offer().content })],
    ["an offer whose \"p\" names another key", "waiting", (s) => s.phone.offer({}, { tags: [["p", getPublicKey(stranger())]] })],
    ["an offer without a \"p\" tag", "waiting", (s) => s.phone.offer({}, { tags: [] })],
    ["content shorter than a NIP-44 payload", "waiting", (s) => s.phone.seal(null, { content: "A".repeat(131) })],
    ["content longer than a NIP-44 payload", "waiting", (s) => s.phone.seal(null, { content: "A".repeat(87_473) })],
    ["an abort before the offer", "waiting", (s) => s.phone.seal({ type: "abort", reason: "user_denied" })],
    ["an abort from a stranger", "confirming", (s) => phoneFor(s.qr, stranger()).seal({ type: "abort", reason: "sas_mismatch" })],
    ["a complete from a stranger", "payload", (s) => phoneFor(s.qr, stranger()).seal({ type: "complete", success: true })],
    ["a failed complete from a stranger", "payload", (s) => phoneFor(s.qr, stranger()).seal({ type: "complete", success: false })],
  ];

  async function at(stage: Stage): Promise<Live> {
    if (stage === "waiting") return liveSession();
    if (stage === "confirming") return offered();
    return confirmed();
  }

  /** The genuine next step still works. */
  function goesOn(s: Live, stage: Stage) {
    const before = s.events.length;
    if (stage === "waiting") {
      deliver(s.socket, s.phone.offer());
      expect(s.events.slice(before)).toEqual([["pairing-sas-received", { sas: s.phone.sas }]]);
    } else if (stage === "confirming") {
      expect(() => s.client.confirmSas()).not.toThrow();
      expect(s.socket.published().map((e) => s.phone.open(e).type)).toEqual(["sas-confirm", "payload"]);
    } else {
      deliver(s.socket, s.phone.seal({ type: "complete", success: true }));
      expect(s.events.slice(before)).toEqual([["pairing-complete", {}]]);
    }
  }

  test.each(cases)("%s (%s)", async (_name, stage, forge) => {
    const s = await at(stage);
    const before = [...s.events];
    const published = s.socket.sent.length;
    deliver(s.socket, forge(s));
    expect(s.events).toEqual(before);
    expect(s.socket.closed).toBe(false);
    expect(s.socket.sent).toHaveLength(published);
    goesOn(s, stage);
  });

  test("an event the session has taken before is not taken again", async () => {
    const s = await offered();
    // The phone's early "complete" is ignored while the codes are compared...
    const early = s.phone.seal({ type: "complete", success: true });
    deliver(s.socket, early);
    s.client.confirmSas();
    // ...and a replay of it after the credentials went out does not count either.
    deliver(s.socket, early);
    expect(s.events).toEqual([["pairing-sas-received", { sas: s.phone.sas }]]);
    goesOn(s, "payload");
  });
});
