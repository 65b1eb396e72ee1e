import { beforeAll, describe, expect, it } from "vitest";
import { finalizeEvent, generateSecretKey } from "nostr-tools/pure";
import { eventVerifierBackend, loadEventVerifier, verifyEventSignature, verifyRelayEvent } from "./eventVerifier";
import type { RelayEvent } from "./events";

const secret = generateSecretKey();
let serial = 0;

function signed(content = "hello", tags: string[][] = [["h", "general"]]): RelayEvent {
  serial += 1;
  // A plain copy, as events come off the wire: finalizeEvent marks its own object as verified.
  return JSON.parse(JSON.stringify(finalizeEvent({ kind: 9, content, tags, created_at: 1_700_000_000 + serial }, secret)));
}

function flipLastHex(hex: string): string {
  return hex.slice(0, -1) + (hex.endsWith("0") ? "1" : "0");
}

beforeAll(async () => {
  await loadEventVerifier();
});

describe("event verification", () => {
  it("runs on the WebAssembly backend once loaded", () => {
    expect(eventVerifierBackend()).toBe("wasm");
  });

  // The WebAssembly wrapper reads hex leniently, so each of these would pass it unguarded.
  it.each<[string, (e: RelayEvent) => Partial<RelayEvent>]>([
    ["a tampered id", (e) => ({ id: flipLastHex(e.id) })],
    ["a tampered signature", (e) => ({ sig: flipLastHex(e.sig) })],
    ["a tampered content", () => ({ content: "changed" })],
    ["an id in capitals", (e) => ({ id: e.id.toUpperCase() })],
    ["an id cut short by one byte", (e) => ({ id: e.id.slice(0, 62) })],
    ["an id with a stray character", (e) => ({ id: `${e.id.slice(0, 62)}${e.id[62]}g` })],
    ["a key in capitals", (e) => ({ pubkey: e.pubkey.toUpperCase() })],
    ["a signature cut short", (e) => ({ sig: e.sig.slice(0, 126) })],
  ])("refuses %s", (_name, change) => {
    const good = signed();
    expect(verifyEventSignature({ ...good })).toBe(true);
    expect(verifyEventSignature({ ...good, ...change(good) })).toBe(false);
  });

  it("checks long events, which the WebAssembly heap cannot hold, in JavaScript", () => {
    const long = signed("x".repeat(400_000));
    expect(verifyEventSignature({ ...long })).toBe(true);
    expect(verifyEventSignature({ ...long, content: `${long.content}y` })).toBe(false);
    expect(verifyEventSignature(signed())).toBe(true);
  });

  it("accepts an event seen again only when its fields, key and signature match the verified one", () => {
    const good = signed();
    expect(verifyRelayEvent({ ...good })).toBe(true);
    expect(verifyRelayEvent({ ...good })).toBe(true);
    // Same id, key and signature as the verified one, but the fields no longer give that id.
    expect(verifyRelayEvent({ ...good, content: "forged" })).toBe(false);
    expect(verifyRelayEvent({ ...good, tags: [["h", "elsewhere"]] })).toBe(false);
    expect(verifyRelayEvent({ ...good, tags: [...good.tags, ["e", "x"]] })).toBe(false);
    expect(verifyRelayEvent({ ...good, tags: good.tags.map((tag) => [...tag, "more"]) })).toBe(false);
    expect(verifyRelayEvent({ ...good, kind: good.kind + 1 })).toBe(false);
    expect(verifyRelayEvent({ ...good, created_at: good.created_at + 1 })).toBe(false);
    expect(verifyRelayEvent({ ...good, tags: good.tags.map((tag) => [...tag]) })).toBe(true);
    expect(verifyRelayEvent({ ...good, sig: flipLastHex(good.sig) })).toBe(false);
    expect(verifyRelayEvent({ ...good, pubkey: flipLastHex(good.pubkey) })).toBe(false);
    expect(verifyRelayEvent({ ...good })).toBe(true);
  });
});
