import { describe, expect, test, vi } from "vitest";
import { getPublicKey } from "nostr-tools/pure";
import { decode } from "nostr-tools/nip19";
import { installFakeBridge } from "../../test/fake-bridge";
import { registerAndActivateCommunity } from "../platform/communities";
import { ensureBrowserIdentity } from "../platform/identity";
import { pairingClient } from "./browserClient";
import {
  cancelPhonePairing,
  confirmPhonePairing,
  credentialsPayload,
  listenPairingEvents,
  startPhonePairing,
} from "./pairingApi";

const EVENTS = ["pairing-sas-received", "pairing-complete", "pairing-aborted", "pairing-error"];

describe("in the desktop program", () => {
  test("the four events get a listener each, one after the other, whatever handlers are given", async () => {
    const bridge = installFakeBridge();
    const shim = window.__TAVRIN__!;
    const listen = shim.listen.bind(shim);
    const log: string[] = [];
    shim.listen = async (event, handler) => {
      log.push(`asked ${event}`);
      await new Promise((resolve) => setTimeout(resolve, 5));
      const remove = await listen(event, handler);
      log.push(`registered ${event}`);
      return remove;
    };
    const remove = await listenPairingEvents({});
    expect(log).toEqual(EVENTS.flatMap((e) => [`asked ${e}`, `registered ${e}`]));
    expect(EVENTS.map((e) => bridge.listenerCount(e))).toEqual([1, 1, 1, 1]);
    remove();
    expect(EVENTS.map((e) => bridge.listenerCount(e))).toEqual([0, 0, 0, 0]);
  });

  test("events reach the handlers with their payload's field", async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    await listenPairingEvents({
      onSas: (sas) => seen.push(["sas", sas]),
      onComplete: () => seen.push(["complete"]),
      onAborted: (reason) => seen.push(["aborted", reason]),
      onError: (message) => seen.push(["error", message]),
    });
    bridge.emit("pairing-sas-received", { sas: "042917" });
    bridge.emit("pairing-aborted", { reason: "UserDenied" });
    bridge.emit("pairing-error", { message: "Session timed out" });
    bridge.emit("pairing-complete", {});
    expect(seen).toEqual([["sas", "042917"], ["aborted", "UserDenied"], ["error", "Session timed out"], ["complete"]]);
  });

  test("a failed registration removes the listeners already added", async () => {
    const bridge = installFakeBridge();
    const shim = window.__TAVRIN__!;
    const listen = shim.listen.bind(shim);
    shim.listen = (event, handler) => (event === "pairing-aborted" ? Promise.reject("listen refused") : listen(event, handler));
    await expect(listenPairingEvents({})).rejects.toBe("listen refused");
    expect(EVENTS.map((e) => bridge.listenerCount(e))).toEqual([0, 0, 0, 0]);
  });

  test("start sends the active community's relay URL; the native texts come back as they are", async () => {
    const bridge = installFakeBridge({
      start_pairing: { ok: "nostrpair://link" },
      confirm_pairing_sas: { err: "no active pairing session" },
      cancel_pairing: { ok: null },
    });
    registerAndActivateCommunity({ slug: "pairing", host: "10.1.2.3:3000" });
    expect(await startPhonePairing()).toBe("nostrpair://link");
    await expect(confirmPhonePairing()).rejects.toBe("no active pairing session");
    await cancelPhonePairing();
    expect(bridge.calls).toEqual([
      { cmd: "start_pairing", args: { tenantUrl: "wss://10.1.2.3:3000" } },
      { cmd: "confirm_pairing_sas", args: {} },
      { cmd: "cancel_pairing", args: {} },
    ]);
  });
});

describe("in a plain browser", () => {
  test("without a browser identity there is nothing to pair", async () => {
    const start = vi.spyOn(pairingClient, "start");
    await expect(startPhonePairing()).rejects.toThrow("No desktop identity is available to pair.");
    expect(start).not.toHaveBeenCalled();
  });

  test("the in-page client gets the relay URL and the identity's credentials", async () => {
    const { publicKey } = await ensureBrowserIdentity();
    registerAndActivateCommunity({ slug: "pairing", host: "10.1.2.3:3000" });
    const start = vi.spyOn(pairingClient, "start").mockResolvedValue("nostrpair://in-page");
    expect(await startPhonePairing()).toBe("nostrpair://in-page");
    const [relayUrl, payload] = start.mock.calls[0] as [string, string];
    expect(relayUrl).toBe("wss://10.1.2.3:3000");
    const credentials = JSON.parse(payload) as Record<string, string>;
    expect(Object.keys(credentials)).toEqual(["relayUrl", "hostOrigin", "pubkey", "nsec"]);
    expect(credentials).toMatchObject({ relayUrl: "https://10.1.2.3:3000", hostOrigin: "https://10.1.2.3:3000", pubkey: publicKey });
    const nsec = decode(credentials.nsec as string);
    expect(nsec.type).toBe("nsec");
    expect(getPublicKey(nsec.data as Uint8Array)).toBe(publicKey);
  });

  test("the client's operations and events stand behind the four operations", async () => {
    const confirm = vi.spyOn(pairingClient, "confirmSas").mockImplementation(() => {
      throw new Error("no SAS to confirm");
    });
    const cancel = vi.spyOn(pairingClient, "cancel").mockImplementation(() => {});
    await expect(confirmPhonePairing()).rejects.toThrow("no SAS to confirm");
    await cancelPhonePairing();
    expect([confirm.mock.calls.length, cancel.mock.calls.length]).toEqual([1, 1]);

    const on = vi.spyOn(pairingClient, "on");
    const seen: string[] = [];
    const remove = await listenPairingEvents({ onSas: (sas) => seen.push(sas) });
    expect(on.mock.calls.map(([name]) => name)).toEqual(["pairing-sas-received"]);
    const [, handler] = on.mock.calls[0] as [string, (payload: { sas: string }) => void];
    handler({ sas: "000007" });
    expect(seen).toEqual(["000007"]);
    remove();
  });
});

test("credentials from an unreadable secret fail without quoting it", () => {
  for (const secret of ["zz" + "ab".repeat(31), "abcd"]) {
    expect(() => credentialsPayload(secret, "wss://x.example")).toThrow(/^No desktop identity is available to pair\.$/);
  }
});
