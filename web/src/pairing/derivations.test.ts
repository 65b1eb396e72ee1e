// The derivations and the envelope against the desktop program's golden vectors
// (test/vectors/pairing-golden.json), which the native pairing core is checked against too.
import { describe, expect, test } from "vitest";
import { bytesToHex, hexToBytes } from "@noble/hashes/utils.js";
import { getPublicKey, verifyEvent } from "nostr-tools/pure";
import { decrypt, getConversationKey } from "nostr-tools/nip44";
import golden from "../../../test/vectors/pairing-golden.json";
import {
  constantTimeEqual,
  deriveSasKey,
  deriveSessionId,
  formatSasCode,
  hexInput,
  sasNumber,
  sharedSecretX,
  transcriptHash,
} from "./derivations";
import { checkPairingEvent, openPairingMessage, sealPairingMessage } from "./envelope";

const { inputs, derived, events } = golden;
const desktopSecret = hexToBytes(inputs.desktop_secret_key);
const phoneSecret = hexToBytes(inputs.phone_secret_key);
const pairingSecret = hexToBytes(inputs.pairing_secret);

describe("derivations", () => {
  test("match the desktop program's values", () => {
    expect(getPublicKey(desktopSecret)).toBe(derived.desktop_pubkey);
    const sessionId = deriveSessionId(pairingSecret);
    expect(bytesToHex(sessionId)).toBe(derived.session_id);
    const shared = sharedSecretX(desktopSecret, derived.phone_pubkey);
    expect(bytesToHex(shared)).toBe(derived.shared_secret);
    expect(bytesToHex(sharedSecretX(phoneSecret, derived.desktop_pubkey))).toBe(derived.shared_secret);
    const sasKey = deriveSasKey(shared, pairingSecret);
    expect(bytesToHex(sasKey)).toBe(derived.sas_key);
    expect(sasNumber(sasKey)).toBe(derived.sas_code);
    expect(formatSasCode(sasNumber(sasKey))).toBe(derived.sas_text);
    expect(bytesToHex(transcriptHash(pairingSecret, sessionId, derived.desktop_pubkey, derived.phone_pubkey, sasKey))).toBe(
      derived.transcript_hash,
    );
  });

  test("hex input is trimmed and read in any letter case", () => {
    const shared = sharedSecretX(desktopSecret, ` ${derived.phone_pubkey.toUpperCase()} `);
    expect(bytesToHex(shared)).toBe(derived.shared_secret);
    expect(hexInput(" AbCd ")).toEqual(new Uint8Array([0xab, 0xcd]));
  });

  test("a code below 100,000 keeps its leading zeros", () => {
    expect(formatSasCode(7)).toBe("000007");
    expect(formatSasCode(42917)).toBe("042917");
    // Four bytes 0x000F4247 = 1,000,007: the code is the number modulo 1,000,000.
    expect(sasNumber(new Uint8Array([0x00, 0x0f, 0x42, 0x47, 0xff]))).toBe(7);
    expect(sasNumber(new Uint8Array([0xff, 0xff, 0xff, 0xff]))).toBe(967295);
  });

  test("constant-time comparison", () => {
    expect(constantTimeEqual(new Uint8Array([1, 2]), new Uint8Array([1, 2]))).toBe(true);
    expect(constantTimeEqual(new Uint8Array([1, 2]), new Uint8Array([1, 3]))).toBe(false);
    expect(constantTimeEqual(new Uint8Array([1, 2]), new Uint8Array([1]))).toBe(false);
  });
});

describe("envelope", () => {
  test.each(events.filter((e) => e.from === "phone").map((e) => [e.name, e] as const))(
    "the phone's %s event passes the checks and opens to its plaintext",
    (_name, { event, plaintext }) => {
      expect(checkPairingEvent(event, { ownPubkeyHex: derived.desktop_pubkey, peerPubkeyHex: null, seenIds: new Set() })).toBeNull();
      expect(checkPairingEvent(event, { ownPubkeyHex: derived.desktop_pubkey, peerPubkeyHex: derived.phone_pubkey, seenIds: new Set() })).toBeNull();
      expect(openPairingMessage(desktopSecret, event)).toEqual(JSON.parse(plaintext));
    },
  );

  test.each(events.filter((e) => e.from === "desktop").map((e) => [e.name, e] as const))(
    "the desktop's %s event opens at the phone",
    (_name, { event, plaintext }) => {
      expect(openPairingMessage(phoneSecret, event)).toEqual(JSON.parse(plaintext));
    },
  );

  test("a sealed message is a signed kind-24134 event to the peer, dated 0 to 30 s back", () => {
    const keys = { secretKey: desktopSecret, publicKeyHex: derived.desktop_pubkey, peerPubkeyHex: derived.phone_pubkey };
    const message = { type: "sas-confirm", transcript_hash: derived.transcript_hash } as const;
    const now = 1_765_800_000;
    const sealWith = (...draws: number[]) =>
      sealPairingMessage(keys, message, now, (b) => {
        b.set([draws.shift() ?? 0]);
        return b;
      });
    const event = sealWith(0);
    expect(verifyEvent({ ...event })).toBe(true);
    expect(event).toMatchObject({ kind: 24134, pubkey: derived.desktop_pubkey, tags: [["p", derived.phone_pubkey]], created_at: now });
    expect(JSON.parse(decrypt(event.content, getConversationKey(phoneSecret, derived.desktop_pubkey)))).toEqual(message);
    // Five bits of a random byte; 31 is drawn again, so every back-date is equally likely.
    expect(now - sealWith(30).created_at).toBe(30);
    expect(now - sealWith(0x3e).created_at).toBe(30);
    expect(now - sealWith(31, 7).created_at).toBe(7);
    expect(now - sealWith(0xff, 0xff, 3).created_at).toBe(3);
  });

  test("without a peer only an abort is sealed, to the session's own key and without tags", () => {
    const keys = { secretKey: desktopSecret, publicKeyHex: derived.desktop_pubkey, peerPubkeyHex: null };
    expect(() => sealPairingMessage(keys, { type: "payload", payload_type: "custom", payload: "{}" })).toThrow("pairing peer is unknown");
    const abort = sealPairingMessage(keys, { type: "abort", reason: "user_denied" });
    expect(abort.tags).toEqual([]);
    expect(openPairingMessage(desktopSecret, abort)).toEqual({ type: "abort", reason: "user_denied" });
  });
});
