import { describe, expect, test } from "vitest";
import golden from "../../../test/vectors/pairing-golden.json";
import { buildPairingUri, encodeRelayParam, isValidPairingUri, normalizePairingInput, parsePairingUri } from "./links";

const PUB = "95b677d50c3594cfa5515192ad096b1111daf91a98b0cd8c860a39b52959d46f";
const SECRET = "5e1b0f4c8a2d6e9f13579bdf02468ace0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const RELAY = "wss://relay.example.com/pair";
const LINK = `nostrpair://${PUB}?secret=${SECRET}&relay=${encodeURIComponent(RELAY)}&v=1`;
const PARSED = { sourcePubkey: PUB, sessionSecret: SECRET, relays: [RELAY], version: 1 };

/** A valid link of exactly `length` characters (a second relay whose path fills it up). */
function linkOfLength(length: number): string {
  const head = `${LINK}&relay=`;
  const base = encodeURIComponent("wss://r.example/");
  return head + base + "a".repeat(length - head.length - base.length);
}

describe("parsePairingUri", () => {
  test.each([
    ["the bare link", LINK],
    ["wrapped in double quotes", `"${LINK}"`],
    ["wrapped in single quotes, blanks around", `  '${LINK}'  `],
    ["broken over lines", `${LINK.slice(0, 40)}\n${LINK.slice(40, 90)}\r\n  ${LINK.slice(90)}`],
    ["with text before it", `Pair with this: ${LINK}`],
    ["as a kavel:// app link", `kavel://pair/${encodeURIComponent(LINK)}`],
    ["as a tavrin:// app link, letter case mixed", `TAVRIN://Pair?uri=${encodeURIComponent(LINK)}`],
    ["with an upper-case scheme", LINK.replace("nostrpair://", "NostrPair://")],
    ["without v", LINK.replace("&v=1", "")],
    ["with a second query after a ?", `${LINK}?ignored=1`],
  ])("%s parses to the parts of the link", (_name, input) => {
    expect(parsePairingUri(input)).toEqual(PARSED);
  });

  test.each([
    ["an upper-case public key", LINK.replace(PUB, PUB.toUpperCase())],
    ["a short public key", LINK.replace(PUB, PUB.slice(2))],
    ["a secret of 64 zeros", LINK.replace(SECRET, "0".repeat(64))],
    ["an upper-case secret", LINK.replace(SECRET, SECRET.toUpperCase())],
    ["no secret", LINK.replace(`secret=${SECRET}&`, "")],
    ["no relay", LINK.replace(/&relay=[^&]*/, "")],
    ["an https relay", LINK.replace(encodeURIComponent(RELAY), encodeURIComponent("https://relay.example.com"))],
    ["a relay that is no URL", LINK.replace(encodeURIComponent(RELAY), "not%20a%20url")],
    ["v 2", LINK.replace("v=1", "v=2")],
    ["another scheme", LINK.replace("nostrpair://", "nostr://")],
    ["no query", `nostrpair://${PUB}`],
    ["an app link with an undecodable rest", `kavel://pair/%E0%A4%A`],
    ["nothing", undefined],
    ["a number", 42],
  ])("%s is refused", (_name, input) => {
    expect(parsePairingUri(input)).toBeNull();
    expect(isValidPairingUri(input)).toBe(false);
  });

  test("2,048 characters are accepted, 2,049 are not", () => {
    expect(parsePairingUri(linkOfLength(2048))?.relays).toHaveLength(2);
    expect(parsePairingUri(linkOfLength(2049))).toBeNull();
  });
});

test("normalizePairingInput keeps an undecodable app link's rest as it is", () => {
  expect(normalizePairingInput("kavel://pair/%E0%A4%A")).toBe("%E0%A4%A");
  expect(normalizePairingInput(null)).toBe("");
});

describe("the browser's link", () => {
  test("encodes the relay as a URI component, with !'()* encoded too", () => {
    expect(encodeRelayParam("wss://h.example/a-b_c.d~e!f'g(h)i*j?x=1&y=é")).toBe(
      "wss%3A%2F%2Fh.example%2Fa-b_c.d~e%21f%27g%28h%29i%2Aj%3Fx%3D1%26y%3D%C3%A9",
    );
  });

  test("reads back like the desktop program's link of the same session", () => {
    const { derived, inputs } = golden;
    const ours = buildPairingUri(derived.desktop_pubkey, inputs.pairing_secret, inputs.relay);
    expect(ours).not.toBe(derived.link); // the native link encodes "." as well
    expect(parsePairingUri(ours)).toEqual(parsePairingUri(derived.link));
    expect(parsePairingUri(ours)?.relays).toEqual([inputs.relay]);
  });
});
