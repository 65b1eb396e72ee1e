// Phone pairing in a plain browser, end to end: the pairing panel on the harness page, pointed at a
// test tenant whose relay information names a test relay (with login) as the pairing relay, and a
// test phone that scans the link, offers, compares codes and takes the credentials.
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import jsQR from "jsqr";
import type { Page } from "playwright-core";
import { startRelay, type TestRelay } from "../../test/peers/relay.mjs";
import { nip19, startPhone, type TestPhone } from "../../test/peers/phone.mjs";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

let run: TenantHarness;
let relay: TestRelay;
const phones: TestPhone[] = [];

beforeAll(async () => {
  // Not 127.0.0.1: the browser client refuses to show a link that points at this computer's localhost.
  relay = await startRelay({ host: "127.0.0.2", auth: "accept" });
  run = await startTenantHarness();
  await run.tenant.setInfo({ pairing_relay_url: relay.url, supported_nips: [1, 11, 42] });
}, 120_000);

afterEach(() => {
  for (const phone of phones.splice(0)) phone.close();
});

afterAll(async () => {
  await run?.close();
  await relay?.close();
});

async function phoneFor(link: string): Promise<TestPhone> {
  const phone = await startPhone(link);
  phones.push(phone);
  return phone;
}

const text = (page: Page, testId: string) => page.getByTestId(testId).textContent();

/** A fresh page (fresh browser identity) showing the panel with a pairing link up. */
async function startPairing(): Promise<{ page: Page; link: string; publicKey: string; secretKey: string; sessionKey: string }> {
  const page = await run.openPage({ pointed: true });
  const { publicKey, secretKey } = await page.evaluate(async () => {
    const identity = await window.platform.getOrCreateIdentity();
    const pair = await window.platform.loadBrowserIdentity();
    window.mountPairingPanel();
    return { publicKey: identity.publicKey, secretKey: pair!.secretKey };
  });
  const start = page.getByTestId("settings-pairing-start");
  await start.and(page.locator(":enabled")).waitFor();
  await start.click();
  await page.getByTestId("settings-pairing-uri").waitFor();
  const link = (await text(page, "settings-pairing-uri"))!;
  // The link shows before the session has subscribed; a phone scans it later than this test does,
  // and pairing events are not stored by the relay.
  const sessionKey = link.slice("nostrpair://".length, "nostrpair://".length + 64);
  await relay.waitFor((r) => r.subscribed(sessionKey), 20_000);
  return { page, link, publicKey, secretKey, sessionKey };
}

/** The phone offers; both sides show the same code. */
async function offer(page: Page, phone: TestPhone): Promise<void> {
  await phone.publish(phone.offer());
  await page.getByTestId("settings-pairing-sas").waitFor();
  expect(await text(page, "settings-pairing-sas")).toContain(`Confirmation code ${phone.sas.slice(0, 3)} ${phone.sas.slice(3)}`);
}

describe("phone pairing in the browser", { timeout: 60_000 }, () => {
  test("the QR code holds the link; the phone gets the browser identity and the community, and ends paired", async () => {
    const { page, link, publicKey, secretKey, sessionKey } = await startPairing();
    expect(link).toMatch(/^nostrpair:\/\/[0-9a-f]{64}\?secret=[0-9a-f]{64}&relay=[^&]+&v=1$/);
    expect(decodeURIComponent(link.split("&relay=")[1]!.split("&")[0]!)).toBe(relay.url);

    await page.getByTestId("settings-pairing-qr").waitFor();
    const { width, height, rgba } = await page.evaluate(() => window.pairingQrPixels());
    expect([width, height]).toEqual([220, 220]);
    const decoded = jsQR(new Uint8ClampedArray(Buffer.from(rgba, "base64")), width, height);
    expect(decoded?.data).toBe(link);

    // The session logged in to the pairing relay with its own key.
    expect(relay.connections.some((c) => c.authed === sessionKey)).toBe(true);

    const phone = await phoneFor(link);
    await offer(page, phone);
    await page.getByTestId("settings-pairing-sas-confirm").click();
    const confirm = await phone.next("sas-confirm");
    expect(phone.transcriptMatches(confirm)).toBe(true);
    const delivered = await phone.next("payload");
    const credentials = JSON.parse(delivered.payload as string) as Record<string, string>;
    expect(Object.keys(credentials)).toEqual(["relayUrl", "hostOrigin", "pubkey", "nsec"]);
    const nsec = nip19.decode(credentials.nsec!);
    expect([nsec.type, Buffer.from(nsec.data as Uint8Array).toString("hex")]).toEqual(["nsec", secretKey]);
    expect(credentials).toMatchObject({ relayUrl: run.tenant.origin, hostOrigin: run.tenant.origin, pubkey: publicKey });

    await phone.publish(phone.message({ type: "complete", success: true }));
    expect(await page.getByTestId("settings-pairing-done").textContent()).toBe("Your phone is paired with this desktop.");
    expect(phone.problems).toEqual([]);
  });

  test("a third key's complete and abort change nothing; the phone's own complete ends it", async () => {
    const { page, link } = await startPairing();
    const phone = await phoneFor(link);
    const stranger = await phoneFor(link);
    await offer(page, phone);
    await page.getByTestId("settings-pairing-sas-confirm").click();
    await phone.next("payload");
    await stranger.publish(stranger.message({ type: "complete", success: true }));
    await stranger.publish(stranger.message({ type: "abort", reason: "user_denied" }));
    // The relay has passed both on; give the page a moment to have (not) acted on them.
    await relay.waitFor((r) => r.frames.filter((f) => JSON.stringify(f.msg).includes(stranger.pubkey)).length >= 2);
    await page.waitForTimeout(500);
    expect(await page.getByText("Sending identity to your phone…").count()).toBe(1);
    await phone.publish(phone.message({ type: "complete", success: true }));
    await page.getByTestId("settings-pairing-done").waitFor();
  });

  test("the phone aborts: the panel says so and offers to try again", async () => {
    const { page, link } = await startPairing();
    const phone = await phoneFor(link);
    await offer(page, phone);
    await phone.publish(phone.message({ type: "abort", reason: "user_denied" }));
    await page.getByText("Pairing stopped: user_denied").waitFor();
    expect(await text(page, "settings-pairing-retry")).toBe("Try again");
  });

  test("Cancel after the offer reaches the phone", async () => {
    const { page, link } = await startPairing();
    const phone = await phoneFor(link);
    await offer(page, phone);
    await page.getByTestId("settings-pairing-sas-deny").click();
    expect(await phone.next("abort")).toMatchObject({ type: "abort", reason: "user_denied" });
    await page.getByText("The codes didn't match. Pairing was canceled.").waitFor();
  });
});
