// The relay client in Chromium against the test tenant's relay: login and the channel listing,
// publishing with the relay's OK, refusals, and reconnecting by itself with back-off after the
// relay drops it and refuses the next upgrade.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finalizeEvent, generateSecretKey } from "nostr-tools/pure";
import type { ProbeEntry } from "./harness/chatProbe";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

let run: TenantHarness;

beforeAll(async () => {
  run = await startTenantHarness();
  await run.tenant.makeGroup({ id: "general", name: "general", owner: "alice" });
  await run.tenant.makeGroup({ id: "staff", name: "staff", owner: "alice", visibility: "private" });
}, 120_000);

afterAll(async () => {
  await run?.close();
});

/** A fresh page (fresh browser identity) with a relay client started on the tenant. */
async function startClient(): Promise<{ page: Page; pubkey: string }> {
  const page = await run.openPage();
  const pubkey = await page.evaluate(async (url) => {
    const { publicKey } = await window.platform.getOrCreateIdentity();
    window.startChatProbe(url);
    return publicKey;
  }, run.tenant.url);
  return { page, pubkey };
}

function log(page: Page): Promise<ProbeEntry[]> {
  return page.evaluate(() => window.chatProbe?.log ?? []);
}

/** Waits until the log holds `count` calls of `name` (whose first argument is `first`, if given). */
async function waitForCalls(page: Page, name: string, count = 1, first: unknown = null, timeout = 20_000): Promise<void> {
  await page.waitForFunction(
    ([n, c, f]) =>
      (window.chatProbe?.log.filter((e) => e.name === n && (f === null || e.args[0] === f)).length ?? 0) >= (c as number),
    [name, count, first] as const,
    { timeout, polling: 50 },
  );
}

const states = (entries: ProbeEntry[]) => entries.filter((e) => e.name === "onConnectionState");

// A loaded machine makes a fresh page, its identity and the login slow: generous bounds.
describe("the relay client against the test tenant", { timeout: 60_000 }, () => {
  test("logs in, lists the channels it may read, and publishes with the relay's OK", async () => {
    const { page, pubkey } = await startClient();
    expect(await page.evaluate(() => window.chatProbe?.connected)).toBe("ok");
    await waitForCalls(page, "onChannelsEose");
    const entries = await log(page);
    expect(states(entries).map((e) => e.args)).toEqual([["connecting"], ["authenticating"], ["connected"]]);
    const channels = entries.filter((e) => e.name === "onChannel").map((e) => e.args[0] as { id: string });
    expect(channels).toContainEqual(expect.objectContaining({ id: "general", name: "general", visibility: "open" }));
    // A private group's metadata goes to its members only.
    expect(channels.map((c) => c.id)).not.toContain("staff");
    const [connection] = await run.tenant.connections({ pubkey, open: true });
    expect(connection?.subscriptions["platform-channels"]).toEqual([{ kinds: [39000, 9007, 39002], limit: 500 }]);

    const sent = await page.evaluate(() => window.chatProbe!.client.sendMessage("general", "hello from the client"));
    const stored = await run.tenant.events({ filter: { ids: [sent.id] } });
    expect(stored.map((e) => e.content)).toEqual(["hello from the client"]);
    await page.context().close();
  });

  test("a refused message fails with the relay's own text and is not stored", async () => {
    const { page } = await startClient();
    await page.evaluate(() => window.chatProbe?.connected);
    const refusal = (channel: string) =>
      page.evaluate(
        (id) => window.chatProbe!.client.sendMessage(id, "not for you").then(() => "sent", (e: Error) => e.message),
        channel,
      );
    expect(await refusal("staff")).toMatch(/^restricted: /);
    await run.tenant.okFault({ target: "event", kind: 9, action: "refuse", message: "blocked: refused by this test" });
    expect(await refusal("general")).toBe("blocked: refused by this test");
    expect(await run.tenant.events({ filter: { kinds: [9], "#h": ["staff"] } })).toEqual([]);
    await page.context().close();
  });

  test("checks signatures in workers: a forged event is dropped and the history's end comes after its events", async () => {
    const secret = generateSecretKey();
    const base = Math.floor(Date.now() / 1000) - 100;
    // Large ones take the slower check, so later small ones finish first in the other workers.
    const large = "x".repeat(200_000);
    const good = Array.from({ length: 24 }, (_, i) =>
      finalizeEvent({ kind: 9, tags: [["h", "worker-order"]], content: i % 4 === 0 ? `large ${i} ${large}` : `small ${i}`, created_at: base + i }, secret),
    );
    const signed = finalizeEvent({ kind: 9, tags: [["h", "worker-order"]], content: "forged", created_at: base + 30 }, secret);
    const forged = { ...signed, sig: signed.sig.replace(/^./, signed.sig[0] === "0" ? "1" : "0") };
    await run.tenant.makeGroup({ id: "worker-order", name: "worker-order", owner: "alice" });
    await run.tenant.seed({ events: [...good, forged], verify: false });

    const { page } = await startClient();
    expect(await page.evaluate(() => window.chatProbe?.connected)).toBe("ok");
    // The workers start once the page's own checks have loaded, and until a worker has loaded its
    // checks they run in the page's thread: the history is asked for once the workers take events.
    await page.waitForFunction(() => window.chat.verifierWorkers() > 0 && window.chat.readyVerifierWorkers() === window.chat.verifierWorkers(), undefined, {
      timeout: 20_000,
    });
    await page.evaluate(() => window.chatProbe!.client.subscribeMessages("worker-order"));
    await waitForCalls(page, "onMessagesEose", 1, "worker-order");
    const entries = (await log(page)).filter(
      (e) => (e.name === "onMessage" && (e.args[0] as { channelId: string }).channelId === "worker-order") || e.name === "onMessagesEose",
    );
    expect(entries.at(-1)?.name).toBe("onMessagesEose");
    const contents = entries.slice(0, -1).map((e) => (e.args[0] as { content: string }).content);
    expect([...contents].sort()).toEqual(good.map((e) => e.content).sort());
    // In the relay's order (newest first), not in the order the checks finished.
    expect(contents).toEqual(good.map((e) => e.content).reverse());
    await page.context().close();
  });

  test("after a drop and a refused upgrade it comes back 3 s and then 6 s later, and later drops wait 3 s again", async () => {
    const { page, pubkey } = await startClient();
    await page.evaluate(() => window.chatProbe?.connected);
    await waitForCalls(page, "onChannelsEose");
    await run.tenant.refuseUpgrade({ times: 1 });
    await run.tenant.drop({ how: "close" });
    await waitForCalls(page, "onConnectionState", 2, "connected", 30_000);
    // The channel listing of the new connection answered, and still only one end was reported.
    await run.tenant.frames({ dir: "out", type: "EOSE", sub: "platform-channels", count: 2 });
    await page.waitForTimeout(300);

    const entries = states(await log(page));
    const after = entries.slice(3).map((e) => e.args);
    expect(after).toEqual([
      ["disconnected", "connection closed"],
      ["connecting"],
      ["error", "WebSocket connection failed"],
      ["connecting"],
      ["authenticating"],
      ["connected"],
    ]);
    const at = entries.slice(3).map((e) => e.at);
    const firstWait = at[1]! - at[0]!;
    const secondWait = at[3]! - at[2]!;
    expect(firstWait).toBeGreaterThanOrEqual(2_950);
    expect(firstWait).toBeLessThan(4_500);
    expect(secondWait).toBeGreaterThanOrEqual(5_950);
    expect(secondWait).toBeLessThan(7_500);
    expect((await log(page)).filter((e) => e.name === "onChannelsEose")).toHaveLength(1);

    // A new challenge and a new login on the new connection, and the channel request again.
    const logins = (await run.tenant.frames({ dir: "in", type: "AUTH" }))
      .map((f) => (JSON.parse(f.text) as [string, { pubkey: string; tags: string[][] }])[1])
      .filter((login) => login.pubkey === pubkey);
    const challenges = logins.map((login) => login.tags[1]?.[1]);
    expect(challenges).toHaveLength(2);
    expect(new Set(challenges).size).toBe(2);
    const requests = await run.tenant.frames({ dir: "in", type: "REQ", sub: "platform-channels" });
    expect(new Set(requests.filter((f) => f.pubkey === pubkey).map((f) => f.conn)).size).toBe(2);

    // The login reset the back-off.
    await run.tenant.drop({ how: "reset" });
    await waitForCalls(page, "onConnectionState", 3, "connected", 30_000);
    const last = states(await log(page)).slice(9);
    expect(last.map((e) => e.args[0])).toEqual(["disconnected", "connecting", "authenticating", "connected"]);
    const thirdWait = last[1]!.at - last[0]!.at;
    expect(thirdWait).toBeGreaterThanOrEqual(2_950);
    expect(thirdWait).toBeLessThan(4_500);
    await page.context().close();
  }, 90_000);

  test("a refused login reports the relay's text as an error and the client tries again", async () => {
    await run.tenant.okFault({ target: "auth", action: "refuse", message: "invalid: refused by this test" });
    const { page, pubkey } = await startClient();
    expect(await page.evaluate(() => window.chatProbe?.connected)).toBe("invalid: refused by this test");
    await waitForCalls(page, "onConnectionState", 1, "connected", 30_000);
    const entries = states(await log(page));
    expect(entries.map((e) => e.args)).toEqual([
      ["connecting"],
      ["authenticating"],
      ["error", "invalid: refused by this test"],
      ["connecting"],
      ["authenticating"],
      ["connected"],
    ]);
    expect(entries[3]!.at - entries[2]!.at).toBeGreaterThanOrEqual(2_900);
    expect(await run.tenant.connections({ pubkey, open: true })).toHaveLength(1);
    await page.context().close();
  }, 60_000);

  // Last: every later listing of this tenant would take two pages.
  test("lists every channel of a community whose listing is longer than the relay's page of 500", async () => {
    const secret = generateSecretKey();
    const base = Math.floor(Date.now() / 1000) - 1_000;
    const ids = Array.from({ length: 300 }, (_, i) => `bulk-${String(i).padStart(3, "0")}`);
    // A metadata and a member-list event per channel, three to a second: 600 events.
    const events = ids.flatMap((id, i) => [
      finalizeEvent({ kind: 39000, tags: [["d", id], ["name", id]], content: "", created_at: base + Math.floor((2 * i) / 3) }, secret),
      finalizeEvent({ kind: 39002, tags: [["d", id], ["p", "ab".repeat(32)]], content: "", created_at: base + Math.floor((2 * i + 1) / 3) }, secret),
    ]);
    await run.tenant.seed({ events, verify: false });
    const { page } = await startClient();
    await waitForCalls(page, "onChannelsEose");
    const listed = () =>
      page.evaluate(() => (window.chatProbe?.log ?? []).filter((e) => e.name === "onChannel").map((e) => (e.args[0] as { id: string }).id));
    await page.waitForFunction((want) => (window.chatProbe?.log ?? []).filter((e) => e.name === "onChannel").length >= want, ids.length + 2, {
      timeout: 20_000,
      polling: 100,
    }).catch(() => undefined);
    const channels = await listed();
    expect(ids.filter((id) => !channels.includes(id))).toEqual([]);
    // Each once: the older page's repeats of the first one are skipped.
    expect(channels.filter((id) => id.startsWith("bulk-"))).toHaveLength(ids.length);
    await page.context().close();
  });
});
