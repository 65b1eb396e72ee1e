import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { verifyEvent } from "nostr-tools/pure";
import type { RunningServer } from "./support/static-server";
import type { Tenant } from "./support/tenant";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

// The platform layer in Chromium against a test tenant, on loopback and under a host of the test
// tenant domain (wss and https with the test authority's certificate). The harness page has its
// own origin, so every request to the tenant crosses origins.
const modes = [
  { name: "loopback", tenant: {}, build: {} },
  { name: "remote mode", tenant: { host: "tavrin.test" }, build: { tenantHost: "tavrin.test" } },
];

interface RelayRun {
  login: [boolean, string];
  published: [boolean, string];
  readBack: string[];
  eventId: string;
}

// In the page: log in over a browser WebSocket with the browser identity, publish a chat message
// to `channel`, then read the channel's history back, as the relay client will.
function relayRun(page: Page, url: string, channel: string): Promise<RelayRun> {
  return page.evaluate(
    async ([url, channel]) => {
      const ws = new WebSocket(url);
      const frames: unknown[][] = [];
      const waiters: (() => void)[] = [];
      ws.onmessage = (m) => {
        frames.push(JSON.parse(String(m.data)) as unknown[]);
        for (const w of waiters.splice(0)) w();
      };
      const next = (pred: (f: unknown[]) => boolean): Promise<unknown[]> =>
        new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error(`no frame; got ${JSON.stringify(frames)}`)), 5000);
          const check = () => {
            const i = frames.findIndex(pred);
            if (i < 0) return void waiters.push(check);
            clearTimeout(timer);
            resolve(frames.splice(i, 1)[0] as unknown[]);
          };
          check();
        });
      const [, challenge] = await next((f) => f[0] === "AUTH");
      const login = await window.platform.signEvent({
        kind: 22242,
        content: "",
        tags: [
          ["relay", url],
          ["challenge", String(challenge)],
        ],
      });
      ws.send(JSON.stringify(["AUTH", login]));
      const loginOk = await next((f) => f[0] === "OK" && f[1] === login.id);
      const message = await window.platform.signEvent({ kind: 9, content: "hello from the page", tags: [["h", channel]] });
      ws.send(JSON.stringify(["EVENT", message]));
      const sentOk = await next((f) => f[0] === "OK" && f[1] === message.id);
      const sub = `platform-messages:${channel}`;
      ws.send(JSON.stringify(["REQ", sub, { kinds: [9, 7, 5, 40003, 20009], "#h": [channel], limit: 200 }]));
      const readBack: string[] = [];
      for (;;) {
        const f = await next((x) => x[1] === sub);
        if (f[0] !== "EVENT") break;
        readBack.push((f[2] as { id: string }).id);
      }
      ws.close();
      return {
        login: [loginOk[2], loginOk[3]] as [boolean, string],
        published: [sentOk[2], sentOk[3]] as [boolean, string],
        readBack,
        eventId: message.id,
      };
    },
    [url, channel] as const,
  );
}

interface MediaRun {
  upload: { status: number; body: Record<string, unknown> };
  fetched: { status: number; type: string | null; same: boolean };
}

// In the page: upload a small PNG through hostFetch with the upload authorisation, then fetch it
// back with a get authorisation, as the media upload and the attachment views do.
function mediaRun(page: Page, origin: string, server: string): Promise<MediaRun> {
  return page.evaluate(
    async ([origin, server]) => {
      const p = window.platform;
      const bytes = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82]);
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
      const sha256 = [...digest].map((b) => b.toString(16).padStart(2, "0")).join("");
      const authorization = async (verb: string, content: string) => {
        const now = Math.floor(Date.now() / 1000);
        const event = await p.signEvent({
          kind: 24242,
          content,
          tags: [
            ["t", verb],
            ["x", sha256],
            ["expiration", String(now + 600)],
            ["server", server],
          ],
        });
        return `Nostr ${p.bytesToBase64(new TextEncoder().encode(JSON.stringify(event)))}`;
      };
      const put = await p.hostFetch(`${origin}/upload`, {
        method: "PUT",
        headers: {
          Authorization: await authorization("upload", "Upload file"),
          "X-SHA-256": sha256,
          "Content-Type": "image/png",
          "Content-Disposition": 'attachment; filename="dot.png"',
        },
        body: bytes,
      });
      const body = (await put.json()) as Record<string, unknown>;
      const got = await p.hostFetch(String(body.url), { headers: { Authorization: await authorization("get", "Get media") } });
      const back = new Uint8Array(await got.arrayBuffer());
      return {
        upload: { status: put.status, body },
        fetched: { status: got.status, type: got.headers.get("content-type"), same: back.join() === bytes.join() },
      };
    },
    [origin, server] as const,
  );
}

describe.each(modes)("the platform layer against a test tenant ($name)", (mode) => {
  let run: TenantHarness;
  let tenant: Tenant;
  let server: RunningServer;

  beforeAll(async () => {
    run = await startTenantHarness(mode.tenant, mode.build);
    ({ tenant, server } = run);
  }, 120_000);
  afterAll(async () => {
    await run?.close();
  });

  async function openHarness(): Promise<{ page: Page; publicKey: string }> {
    const page = await run.openPage();
    const { publicKey } = await page.evaluate(() => window.platform.getOrCreateIdentity());
    return { page, publicKey };
  }

  test("logs in with the browser identity, publishes to a seeded group and gets it back", async () => {
    const { page, publicKey } = await openHarness();
    await tenant.makeGroup({ id: "team", name: "team", visibility: "private", owner: "alice", members: [publicKey] });
    const earlier = Math.floor(Date.now() / 1000) - 60;
    await tenant.publish({ as: "alice", kind: 9, content: "welcome", tags: [["h", "team"]], created_at: earlier });

    const run = await relayRun(page, tenant.url, "team");
    expect(run.login).toEqual([true, ""]);
    expect(run.published).toEqual([true, ""]);
    expect(run.readBack[0]).toBe(run.eventId);
    expect(run.readBack).toHaveLength(2);

    const [stored] = await tenant.events({ filter: { ids: [run.eventId] } });
    expect(stored?.pubkey).toBe(publicKey);
    expect(verifyEvent({ ...stored! })).toBe(true);
    const logins = await tenant.frames({ dir: "in", type: "AUTH" });
    expect(logins.at(-1)?.text).toContain(tenant.url);
    const [conn] = await tenant.connections({ pubkey: publicKey });
    expect(conn?.host).toBe(tenant.host);
    await page.context().close();
  });

  test("hostFetch uploads and fetches a blob across origins, through the preflight", async () => {
    const { page, publicKey } = await openHarness();
    const since = Date.now();
    const run = await mediaRun(page, tenant.origin, tenant.host);
    expect(run.upload.status).toBe(200);
    expect(run.upload.body.url).toBe(`${tenant.origin}/media/${String(run.upload.body.sha256)}.png`);
    expect(run.fetched).toEqual({ status: 200, type: "image/png", same: true });

    const [preflight] = await tenant.requests({ method: "OPTIONS", path: "/upload", since });
    expect(preflight?.headers["origin"]).toBe(server.origin);
    const asked = String(preflight?.headers["access-control-request-headers"]).split(",");
    expect(asked).toEqual(expect.arrayContaining(["authorization", "content-disposition", "x-sha-256"]));
    const [blob] = await tenant.uploads();
    expect([blob?.uploader, blob?.filename]).toEqual([publicKey, "dot.png"]);
    await page.context().close();
  });
});
